// Find in page: Ctrl+F shows a bar above the page with the text to find, the previous and
// next match, and how many matches there are; Escape closes it and clears the highlight.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

namespace velmaris::toolkit::qt {

class FindBar final : public QToolBar {
  Q_OBJECT

 public:
  FindBar(QMainWindow& window, QWebEngineView& view);

  void open();
  void close_bar();

 private:
  void clear_search();
  void find(bool backward);
  void show_result(const QWebEngineFindTextResult& result);

  QWebEngineView& view_;
  QLineEdit* text_;
  QLabel* count_;
};

// Adds the find bar and its Ctrl+F to `window`.
void offer_find_in_page(QMainWindow& window, QWebEngineView& view);

}  // namespace velmaris::toolkit::qt
