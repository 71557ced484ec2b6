#include "toolkit/qt/qt_find_bar.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWebEnginePage>
#include <utility>

namespace velmaris::toolkit::qt {

FindBar::FindBar(QMainWindow& window, QWebEngineView& view)
    : QToolBar(QStringLiteral("Find in page"), &window),
      view_(view),
      text_(new QLineEdit(this)),
      count_(new QLabel(this)) {
  setObjectName(QStringLiteral("find-bar"));
  setMovable(false);
  setFloatable(false);
  // Not in the window's own toolbar menu: the bar comes and goes with Ctrl+F and Escape.
  toggleViewAction()->setVisible(false);
  text_->setPlaceholderText(QStringLiteral("Find in page"));
  text_->setAccessibleName(QStringLiteral("Find in page"));
  text_->setClearButtonEnabled(true);
  text_->setMaximumWidth(320);
  count_->setMinimumWidth(90);
  count_->setAlignment(Qt::AlignCenter);
  addWidget(text_);
  addWidget(count_);
  addAction(QStringLiteral("Previous"), this, [this] {
    find(/*backward=*/true);
  })->setShortcut(QKeySequence(QKeySequence::FindPrevious));
  addAction(QStringLiteral("Next"), this, [this] {
    find(/*backward=*/false);
  })->setShortcut(QKeySequence(QKeySequence::FindNext));
  addAction(QStringLiteral("Close"), this, [this] { close_bar(); });

  // Typing searches from the start again; Enter goes on to the next match, Shift+Enter back.
  connect(text_, &QLineEdit::textEdited, this, [this] { find(/*backward=*/false); });
  connect(text_, &QLineEdit::returnPressed, this, [this] {
    find(/*backward=*/(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
  });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { close_bar(); });
  // A new document has none of the old matches, and a search of the old one may never be
  // answered.
  connect(&view_, &QWebEngineView::loadStarted, this, [this] {
    forget_searches();
    count_->clear();
  });

  window.addToolBar(Qt::TopToolBarArea, this);
  hide();
}

void FindBar::open() {
  show();
  text_->setFocus(Qt::ShortcutFocusReason);
  text_->selectAll();
  if (!text_->text().isEmpty()) find(/*backward=*/false);
}

void FindBar::close_bar() {
  if (!isVisible()) return;
  hide();
  clear_search();
  view_.setFocus(Qt::OtherFocusReason);
}

void FindBar::clear_search() {
  // The empty text ends the search and takes the highlight off the page. A search still being
  // answered belongs to the text just cleared: its answer is not shown.
  forget_searches();
  view_.page()->findText(QString());
  count_->clear();
}

void FindBar::forget_searches() {
  ++generation_;
  searching_ = false;
  next_.reset();
}

void FindBar::find(bool backward) {
  if (text_->text().isEmpty()) {
    clear_search();
    return;
  }
  search(text_->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::search(const QString& text, QWebEnginePage::FindFlags flags) {
  // Typing starts a search per key. A search started while the one before is still running
  // cuts that one short, and the engine answers it with no matches, even when the page holds
  // its text. So searches run one at a time: while one runs, only the newest request waits,
  // and it starts on the running one's answer.
  if (searching_) {
    next_ = Search{text, flags};
    return;
  }
  searching_ = true;
  view_.page()->findText(text, flags,
                         [bar = QPointer<FindBar>(this),
                          generation = generation_](const QWebEngineFindTextResult& result) {
                           if (bar) bar->search_answered(generation, result);
                         });
}

void FindBar::search_answered(quint64 generation, const QWebEngineFindTextResult& result) {
  if (generation != generation_) return;
  searching_ = false;
  if (next_) {
    const Search next = *std::exchange(next_, std::nullopt);
    search(next.text, next.flags);
    return;
  }
  show_result(result);
}

void FindBar::show_result(const QWebEngineFindTextResult& result) {
  if (text_->text().isEmpty()) return;
  count_->setText(
      result.numberOfMatches() == 0
          ? QStringLiteral("No matches")
          : QStringLiteral("%1 of %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

void offer_find_in_page(QMainWindow& window, QWebEngineView& view) {
  // The bar is made on the first Ctrl+F: its widgets (and the themed icons they look up) cost
  // more than a few milliseconds, which a start that has not loaded its page yet should not
  // spend on a bar most runs never show.
  auto* shortcut = new QShortcut(QKeySequence(QKeySequence::Find), &window);
  QObject::connect(shortcut, &QShortcut::activated, &window, [&window, &view] {
    auto* bar = window.findChild<FindBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (bar == nullptr) bar = new FindBar(window, view);
    bar->open();
  });
}

}  // namespace velmaris::toolkit::qt
