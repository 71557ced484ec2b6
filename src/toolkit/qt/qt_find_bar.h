// Find in page: Ctrl+F shows a bar above the page with the text to find, the previous and
// next match, and how many matches there are; Escape closes it and clears the highlight.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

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
  void forget_searches();
  void search(const QString& text, QWebEnginePage::FindFlags flags);
  void search_answered(quint64 generation, const QWebEngineFindTextResult& result);
  void show_result(const QWebEngineFindTextResult& result);

  struct Search {
    QString text;
    QWebEnginePage::FindFlags flags;
  };

  QWebEngineView& view_;
  QLineEdit* text_;
  QLabel* count_;
  // One search at a time (see search()), and the newest one asked for meanwhile.
  bool searching_ = false;
  std::optional<Search> next_;
  // Moves on when the text is cleared or a new document starts: answers to searches from
  // before are not shown.
  quint64 generation_ = 0;
};

// Adds the find bar and its Ctrl+F to `window`.
void offer_find_in_page(QMainWindow& window, QWebEngineView& view);

}  // namespace velmaris::toolkit::qt
