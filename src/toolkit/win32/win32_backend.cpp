// The Win32 + WebView2 backend: a plain message loop on the main thread and windows whose web
// view is Microsoft Edge WebView2, the runtime installed on the machine.
#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shobjidl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/win32/com_apartment.h"
#include "base/win32/wide_text.h"
#include "toolkit/backend.h"
#include "toolkit/bridge.h"
#include "toolkit/stop.h"
#include "toolkit/win32/dpi.h"
#include "toolkit/win32/environment_start.h"
#include "toolkit/win32/missing_runtime_dialog.h"
#include "toolkit/win32/native_window.h"
#include "toolkit/win32/remote_debugging.h"
#include "toolkit/win32/user_data_folder.h"
#include "toolkit/win32/webview2_loader.h"
#include "toolkit/win32/webview_host.h"

namespace velmaris::toolkit {

namespace win32 {

namespace {

class Win32Backend final : public Backend {
 public:
  Win32Backend(base::win32::ComApartment apartment, std::unique_ptr<WindowClass> window_class,
               std::string identifier, PageBridge bridge)
      : apartment_(std::move(apartment)),
        window_class_(std::move(window_class)),
        identifier_(std::move(identifier)),
        bridge_(std::move(bridge)) {}

  Result<std::shared_ptr<Window>> create_window(WindowOptions options,
                                                PageRequestHandler on_page_request) override;
  void start_engine(const EngineSettings& settings) override;
  void run(std::function<void()> on_ready) override;
  void shut_down() override;

 private:
  // An environment asked for on a prepared profile folder, or why the runtime refused it
  // (asked again, it would refuse again): begun by start_engine ahead of the first window, or
  // by create_window.
  struct PendingEnvironment {
    EngineSettings settings;
    std::filesystem::path user_data_folder;
    Result<std::shared_ptr<EnvironmentStart>> start;
  };

  [[nodiscard]] Result<bool> runtime_installed();
  [[nodiscard]] Status require_runtime();
  [[nodiscard]] Result<std::shared_ptr<EnvironmentStart>> begin_environment(
      bool developer_tools, const std::filesystem::path& user_data_folder);
  void window_destroyed();

  // Member order is release order, reversed: the loader DLL and the apartment go last.
  base::win32::ComApartment apartment_;
  std::optional<WebView2Loader> loader_;
  std::unique_ptr<WindowClass> window_class_;
  std::string identifier_;
  PageBridge bridge_;
  std::optional<bool> runtime_installed_;
  std::optional<PendingEnvironment> early_;
  int open_windows_ = 0;
};

Result<bool> Win32Backend::runtime_installed() {
  if (!loader_) {
    auto loader = WebView2Loader::load();
    if (!loader) return std::unexpected(loader.error());
    loader_ = std::move(*loader);
  }
  // Asked once a run: the answer does not change while the program waits for its window.
  if (!runtime_installed_) runtime_installed_ = loader_->installed_runtime_version().has_value();
  return *runtime_installed_;
}

Status Win32Backend::require_runtime() {
  auto installed = runtime_installed();
  if (!installed) return std::unexpected(installed.error());
  if (!*installed) {
    show_missing_runtime_dialog();
    return fail("Could not find the WebView2 Runtime");
  }
  return {};
}

Result<std::shared_ptr<EnvironmentStart>> Win32Backend::begin_environment(
    bool developer_tools, const std::filesystem::path& user_data_folder) {
  // The loader reads its switches when the environment is created: this program's one window
  // decides for the whole run.
  if (!developer_tools) {
    if (auto forbidden = forbid_remote_debugging(); !forbidden) {
      return std::unexpected(forbidden.error());
    }
  }
  return EnvironmentStart::begin(*loader_, user_data_folder);
}

void Win32Backend::start_engine(const EngineSettings& settings) {
  // The runtime takes hundreds of milliseconds to start its browser processes; begun here,
  // they start while the run loop starts and the set-up step builds the window. What fails
  // before the environment is asked for is left for create_window, which checks it again and
  // says why, with the dialog of a missing runtime where it belongs (a window was asked for);
  // the environment's own answer, refusal or not, is kept for that window.
  if (auto installed = runtime_installed(); !installed || !*installed) return;
  auto user_data_folder = prepare_user_data_folder(identifier_);
  if (!user_data_folder) return;
  auto start = begin_environment(settings.developer_tools, *user_data_folder);
  early_ = PendingEnvironment{settings, std::move(*user_data_folder), std::move(start)};
}

Result<std::shared_ptr<Window>> Win32Backend::create_window(WindowOptions options,
                                                            PageRequestHandler on_page_request) {
  if (!window_class_) return fail("the backend has been shut down");
  // Everything the web view needs is checked before any window appears.
  if (auto status = require_runtime(); !status) return std::unexpected(status.error());
  // The environment first: the runtime takes its time starting the browser processes, which
  // then passes while the window is built and shown. Only its controller needs the window.
  // The one begun early, on the folder it prepared, serves the first window that asks for
  // what it was begun with.
  std::optional<PendingEnvironment> environment = std::exchange(early_, std::nullopt);
  if (!environment || environment->settings.developer_tools != options.developer_tools) {
    auto user_data_folder = prepare_user_data_folder(identifier_);
    if (!user_data_folder) return std::unexpected(user_data_folder.error());
    auto start = begin_environment(options.developer_tools, *user_data_folder);
    environment = PendingEnvironment{{.developer_tools = options.developer_tools},
                                     std::move(*user_data_folder),
                                     std::move(start)};
  }
  if (!environment->start) return std::unexpected(environment->start.error());

  auto window = NativeWindow::create(options, [this] { window_destroyed(); });
  if (!window) return std::unexpected(window.error());

  // The bridge comes first, so that the plug-ins' scripts can use it.
  options.document_start_scripts.insert(options.document_start_scripts.begin(),
                                        bridge_.script(webview2_bridge_transport()));
  WebViewSettings settings{
      .label = options.label,
      .initial_address = std::move(options.url),
      .user_agent = std::move(options.user_agent),
      .background = options.background,
      .document_start_scripts = std::move(options.document_start_scripts),
      .on_navigation = std::move(options.on_navigation),
      .on_download_requested = std::move(options.on_download_requested),
      .on_download_finished = std::move(options.on_download_finished),
      .on_page_shown = std::move(options.on_page_shown),
      .on_load_failed = std::move(options.on_load_failed),
      .on_page_process_ended = std::move(options.on_page_process_ended),
      .developer_tools = options.developer_tools,
      .on_permission_request = std::move(options.on_permission_request),
      .context_menu_filter = std::move(options.context_menu_filter),
      .bridge = bridge_,
      .on_page_request = std::move(on_page_request),
      // The runtime creates the web view after this call has returned, but it is still part
      // of building the window, which the set-up step asked for: a window whose web view
      // cannot come up ends start-up as a failed set-up does, not as a blank window.
      .on_failed = [](const Error& error) { stop_failed_setup(error.message); },
  };
  (*window)->attach(WebViewHost::start((*window)->handle(), std::move(*environment->start),
                                       *loader_, environment->user_data_folder,
                                       std::move(settings)));
  (*window)->watch_network(std::move(options.on_network_back));
  (*window)->show_first_time();
  ++open_windows_;
  return std::shared_ptr<Window>(std::move(*window));
}

void Win32Backend::window_destroyed() {
  if (--open_windows_ == 0) PostQuitMessage(0);
}

void Win32Backend::run(std::function<void()> on_ready) {
  // Called before the first GetMessage: a message another process sends us (a hand-off) is
  // dispatched inside GetMessage ahead of anything posted, so this is the only way "ready"
  // comes before every other event.
  on_ready();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Backend::shut_down() {
  early_.reset();
  window_class_.reset();
  loader_.reset();
}

}  // namespace

}  // namespace win32

Result<std::unique_ptr<Backend>> create_backend(const AppIdentity& identity) {
  // The taskbar groups the program's windows, pins and jump lists under this ID, the one its
  // Start-menu shortcut carries too; set before the first window. Without it the system
  // groups by program path, so a failure is not worth stopping for.
  (void)SetCurrentProcessExplicitAppUserModelID(base::win32::to_wide(identity.identifier).c_str());
  // At run time rather than in the manifest, so the window-size line reports physical pixels.
  win32::use_per_monitor_dpi_awareness();
  // WebView2 and the shell's dialogs need a single-threaded apartment on the UI thread; a
  // thread already in the multithreaded model cannot host them.
  auto apartment = base::win32::ComApartment::enter(base::win32::OtherModel::Refused);
  if (!apartment) return std::unexpected(apartment.error());
  auto window_class = win32::WindowClass::register_class();
  if (!window_class) return std::unexpected(window_class.error());
  auto bridge = PageBridge::create();
  if (!bridge) return std::unexpected(bridge.error());
  return std::make_unique<win32::Win32Backend>(std::move(*apartment), std::move(*window_class),
                                               identity.identifier, std::move(*bridge));
}

}  // namespace velmaris::toolkit
