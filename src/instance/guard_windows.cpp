// The single-instance guard on Windows: a named mutex tells a later copy that a first copy
// runs; the first copy's hidden hand-off window receives the later copy's working folder and
// arguments in one WM_COPYDATA message. The names and the message are what two copies of the
// program (of any version) meet through, so they stay exactly as they are. The setup program
// finds the window by the same names and sends it WM_CLOSE to close a running copy before it
// replaces the program's files.
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "base/win32/handles.h"
#include "base/win32/wide_text.h"
#include "instance/guard.h"
#include "instance/guard_names.h"
#include "instance/handoff.h"

namespace velmaris::instance {
namespace {

// What the hand-off window carries from creation to destruction, as its user data.
struct HandoffContext {
  toolkit::AppHandle app;
  InstanceCallback callback;
  CloseRequest close_request;
};

// The process's current folder as text; empty when it cannot be read or is not valid Unicode
// (an unpaired surrogate), since the hand-off text cannot carry it faithfully.
std::string working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size);
  const DWORD length = GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return {};
  const std::wstring_view folder(buffer.data(), length);
  if (!base::is_valid_utf16(base::win32::as_utf16(folder))) return {};
  return base::win32::to_utf8(folder);
}

LRESULT CALLBACK handoff_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      auto* context = reinterpret_cast<HandoffContext*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (data != nullptr && data->dwData == handoff_tag && context != nullptr) {
        // NOTE: at most cbData bytes are read, up to the first NUL inside them. A message
        // without a NUL would otherwise lead the read past the end of the sender's data.
        const std::string_view bytes =
            data->lpData == nullptr
                ? std::string_view{}
                : std::string_view(static_cast<const char*>(data->lpData), data->cbData);
        deliver_handoff(context->app, context->callback, bytes);
      }
      return 1;
    }
    case WM_CLOSE: {
      // Another process asks the program to end (the setup, before it replaces the files):
      // the main window closes as its close button would close it, and the program ends the
      // ordinary way. The hand-off window itself stays, for hand-offs, until the exit
      // notification; DefWindowProcW would destroy it at once.
      const auto* context =
          reinterpret_cast<const HandoffContext*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (context != nullptr && context->close_request) context->close_request(context->app);
      return 0;
    }
    case WM_DESTROY:
      // The window lets go of the context; the guard that owns it outlives the window.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

class WindowsGuard final : public toolkit::Plugin {
 public:
  WindowsGuard(std::string identifier, ArgumentSource arguments, InstanceCallback callback,
               CloseRequest close_request)
      : identifier_(std::move(identifier)),
        arguments_(std::move(arguments)),
        callback_(std::move(callback)),
        close_request_(std::move(close_request)) {}

  Status initialize(toolkit::AppHandle app) override {
    using base::win32::to_wide;
    const std::wstring class_name = to_wide(handoff_window_class(identifier_));
    const std::wstring window_title = to_wide(handoff_window_title(identifier_));
    const std::wstring mutex_name = to_wide(instance_mutex_name(identifier_));

    HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      // Also when the call failed: then this copy simply runs without a mutex.
      owned_mutex_.reset(mutex);
      create_handoff_window(app, class_name, window_title);
      return {};
    }
    // Kept open, unused, until the process ends (an ordinary copy) or exits below.
    other_mutex_.reset(mutex);
    HWND first_copy = FindWindowW(class_name.c_str(), window_title.c_str());
    if (first_copy == nullptr) return {};  // the first copy has no window yet: run ordinarily

    std::string text =
        encode_handoff(working_directory(), arguments_ ? arguments_() : std::vector<std::string>{});
    COPYDATASTRUCT data{};
    data.dwData = handoff_tag;
    data.cbData = static_cast<DWORD>(text.size());
    data.lpData = text.data();
    // Returns once the first copy has handled the message; its result is not looked at.
    SendMessageW(first_copy, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    app.exit_process(0);
  }

  void on_exit() override {
    if (owned_mutex_) {
      ReleaseMutex(owned_mutex_.get());
      owned_mutex_.reset();
    }
    window_.reset();
  }

 private:
  void create_handoff_window(toolkit::AppHandle app, const std::wstring& class_name,
                             const std::wstring& window_title) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    static_assert(sizeof window_class == 80);
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = handoff_window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name.c_str();
    // Not examined: a class left registered by this module earlier serves as well.
    RegisterClassExW(&window_class);

    context_ = std::make_unique<HandoffContext>(HandoffContext{app, callback_, close_request_});
    window_.reset(CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, class_name.c_str(),
        window_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, module, context_.get()));
    if (window_) SetWindowLongPtrW(window_.get(), GWL_STYLE, WS_POPUP | WS_VISIBLE);
  }

  std::string identifier_;
  ArgumentSource arguments_;
  InstanceCallback callback_;
  CloseRequest close_request_;
  base::win32::UniqueHandle owned_mutex_;
  base::win32::UniqueHandle other_mutex_;
  // Declared after the context so that the window goes first.
  std::unique_ptr<HandoffContext> context_;
  base::win32::UniqueWindow window_;
};

}  // namespace

std::unique_ptr<toolkit::Plugin> make_single_instance_guard(std::string identifier,
                                                            ArgumentSource arguments,
                                                            InstanceCallback callback,
                                                            CloseRequest close_request) {
  return std::make_unique<WindowsGuard>(std::move(identifier), std::move(arguments),
                                        std::move(callback), std::move(close_request));
}

}  // namespace velmaris::instance
