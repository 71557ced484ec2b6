// The main window's frame before its web view: on screen, with its title and the page's
// background colour, while the engine is still starting.
#pragma once

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <memory>
#include <optional>

#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

// The colour a window shows until its page has painted: the application's, or the engine's
// default white.
[[nodiscard]] QColor background_of(const WindowOptions& options);

// Makes the top-level widget as `options` describe it (title, icon, sizes, background) and
// shows it at once, with its updates off until its page starts loading (setUpdatesEnabled).
// Its only content is a placeholder that the web view replaces through setCentralWidget; the
// placeholder makes the native window the web view needs, so that the view joins it instead of
// Qt destroying it and making another.
[[nodiscard]] std::unique_ptr<QMainWindow> show_frame(const WindowOptions& options,
                                                      const std::optional<QIcon>& icon);

}  // namespace velmaris::toolkit::qt
