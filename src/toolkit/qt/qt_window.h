// A toolkit window on Qt: a top-level QMainWindow whose only content is a QWebEngineView.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/qt/qt_page_watch.h"
#include "toolkit/window.h"

namespace velmaris::toolkit::qt {

class QtWindow final : public Window {
 public:
  // Builds the web view on `profile` in `frame` (made by show_frame) and starts loading `url`.
  // The profile must outlive the window's web view. `prepare_page` runs on the new page
  // before anything else is added to it or loaded.
  [[nodiscard]] static std::shared_ptr<QtWindow> create(
      std::unique_ptr<QMainWindow> frame, QWebEngineProfile& profile, const QUrl& url,
      WindowOptions options, const std::function<void(QWebEnginePage&)>& prepare_page = {});

  QtWindow(std::string label, QMainWindow* widget, QWebEngineView* view, PageWatch* watch);
  ~QtWindow() override;
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] bool has_webview() const override { return !view_.isNull(); }

  Status unminimize() override;
  Status show() override;
  Status set_focus() override;
  Status close() override;
  Status navigate(std::string_view address) override;
  [[nodiscard]] Result<PhysicalSize> inner_size() const override;
  Status run_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // The top-level widget, while it exists (it deletes itself when the user closes it).
  [[nodiscard]] QMainWindow* widget() const { return widget_.data(); }

 private:
  std::string label_;
  QPointer<QMainWindow> widget_;
  QPointer<QWebEngineView> view_;
  QPointer<PageWatch> watch_;
};

}  // namespace velmaris::toolkit::qt
