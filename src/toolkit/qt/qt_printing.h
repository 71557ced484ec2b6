// Printing the page: the page's window.print() and Ctrl+P open the system's print dialog, and
// the page is printed to what the user picks there (a printer, or a PDF file).
#pragma once

#include <QMainWindow>
#include <QWebEngineView>

namespace velmaris::toolkit::qt {

void offer_printing(QMainWindow& window, QWebEngineView& view);

}  // namespace velmaris::toolkit::qt
