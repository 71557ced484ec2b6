#include "toolkit/qt/qt_frame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPalette>
#include <QWindow>
#include <cmath>
#include <cstdint>

namespace velmaris::toolkit::qt {

namespace {

QSize to_qsize(const LogicalSize& size) {
  return {static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height))};
}

// Until the run loop turns, this thread is busy starting the engine and paints nothing. The X
// server fills a window with its background pixel by itself whenever it shows a part of it, so
// with that pixel set the window shows the colour from the moment it is mapped instead of
// whatever was on the screen there. Other window systems draw the frame as they do.
// The X server's connection, or null on another window system.
xcb_connection_t* x11_connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

void set_server_background(xcb_connection_t& connection, QWidget& widget, const QColor& colour) {
  const QWindow* window = widget.windowHandle();
  const bool alpha = window != nullptr && window->format().alphaBufferSize() > 0;
  const std::uint32_t pixel = (alpha ? 0xFF000000U : 0U) | (colour.rgb() & 0xFFFFFFU);
  xcb_change_window_attributes(&connection, static_cast<xcb_window_t>(widget.winId()),
                               XCB_CW_BACK_PIXEL, &pixel);
}

}  // namespace

QColor background_of(const WindowOptions& options) {
  if (!options.background) return Qt::white;
  return {options.background->red, options.background->green, options.background->blue};
}

std::unique_ptr<QMainWindow> show_frame(const WindowOptions& options,
                                        const std::optional<QIcon>& icon) {
  auto widget = std::make_unique<QMainWindow>();
  // Closing the window destroys it with its web view, so the window no longer counts as
  // carrying one (has_webview) and the engine lets go of the page at once.
  widget->setAttribute(Qt::WA_DeleteOnClose);
  widget->setWindowTitle(QString::fromStdString(options.title));
  if (icon) widget->setWindowIcon(*icon);
  widget->resize(to_qsize(options.inner_size));
  if (options.min_inner_size) widget->setMinimumSize(to_qsize(*options.min_inner_size));
  const QColor colour = background_of(options);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);

  // The web view draws through OpenGL, and Qt makes a window for that kind of drawing only if
  // such a child is there when the window is made. Otherwise it would destroy the shown window
  // once the view joins and show a new one: a second window to the window manager, and a
  // flicker to the user.
  widget->setCentralWidget(new QOpenGLWidget(widget.get()));
  widget->winId();
  xcb_connection_t* x11 = x11_connection();
  if (x11 != nullptr) set_server_background(*x11, *widget, colour);
  // Qt's first paint of a window for OpenGL sets up its drawing, which takes a while; the
  // window is shown before the page has begun to load, so that paint would come first in the
  // run loop and hold up the start of the load. The server's background stands in for it; the
  // window paints again once its page has started loading (QtWindow::create).
  widget->setUpdatesEnabled(false);
  widget->show();
  widget->activateWindow();
  // The requests reach the server now, not when the run loop first turns after the engine
  // has started.
  if (x11 != nullptr) xcb_flush(x11);
  return widget;
}

}  // namespace velmaris::toolkit::qt
