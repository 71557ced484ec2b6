#include "toolkit/qt/qt_printing.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <memory>

namespace velmaris::toolkit::qt {

namespace {

// Prints the view's page, one job at a time: the engine prints one job per view, and a
// second dialog over the first would only confuse.
class PagePrinter final : public QObject {
 public:
  PagePrinter(QMainWindow& window, QWebEngineView& view)
      : QObject(&window), window_(window), view_(view) {
    connect(&view_, &QWebEngineView::printFinished, this, [this](bool success) {
      printer_.reset();
      if (!success) {
        QMessageBox::warning(&window_, window_.windowTitle(),
                             QStringLiteral("The page could not be printed."));
      }
    });
  }

  void print_with_dialog() {
    if (printer_) return;
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The dialog names a file after the document when printing to a file.
    printer_->setDocName(view_.title().isEmpty() ? window_.windowTitle() : view_.title());
    auto* dialog = new QPrintDialog(printer_.get(), &window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this](int result) {
      // The printer lives until the engine is done with it (printFinished).
      if (result == QDialog::Accepted) {
        view_.print(printer_.get());
      } else {
        printer_.reset();
      }
    });
    dialog->open();
  }

 private:
  QMainWindow& window_;
  QWebEngineView& view_;
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace

void offer_printing(QMainWindow& window, QWebEngineView& view) {
  auto* printer = new PagePrinter(window, view);
  QObject::connect(&view, &QWebEngineView::printRequested, printer,
                   [printer] { printer->print_with_dialog(); });
  auto* shortcut = new QShortcut(QKeySequence(QKeySequence::Print), &window);
  QObject::connect(shortcut, &QShortcut::activated, printer,
                   [printer] { printer->print_with_dialog(); });
}

}  // namespace velmaris::toolkit::qt
