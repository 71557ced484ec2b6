// DownloadStarting and the download that follows: the content is written to the path the
// host settled on, then the download completes, or ends interrupted.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "deferral.h"
#include "event_source.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

const char* state_name(COREWEBVIEW2_DOWNLOAD_STATE state) {
  switch (state) {
    case COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS:
      return "inProgress";
    case COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED:
      return "interrupted";
    case COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED:
      return "completed";
  }
  return "unknown";
}

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation
class DownloadOperation final
    : public ComObject<DownloadOperation, Unimplemented<ICoreWebView2DownloadOperation>> {
 public:
  DownloadOperation(RuntimePtr runtime, std::wstring uri, std::wstring path)
      : runtime_(std::move(runtime)), uri_(std::move(uri)), path_(std::move(path)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2DownloadOperation};

  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    runtime_->transcript.write(call("add_StateChanged"));
    return state_changed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    return state_changed_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    return copy_out(path_, path);
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
    if (reason == nullptr) return E_POINTER;
    *reason = reason_;
    return S_OK;
  }

  [[nodiscard]] const std::wstring& uri() const { return uri_; }
  void set_path(std::wstring path) { path_ = std::move(path); }
  [[nodiscard]] const std::wstring& path() const { return path_; }

  // The state moves on: StateChanged, then the line in the transcript.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#add_statechanged
  void finish(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    state_ = state;
    reason_ = reason;
    state_changed_.raise(static_cast<ICoreWebView2DownloadOperation*>(this),
                         static_cast<IUnknown*>(nullptr));
    Json line{{"event", "DownloadStateChanged"},
              {"uri", to_utf8(uri_)},
              {"state", state_name(state)},
              {"resultFilePath", to_utf8(path_)}};
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) line["interruptReason"] = reason;
    runtime_->transcript.write(line);
    state_changed_.clear();
  }

 private:
  RuntimePtr runtime_;
  std::wstring uri_;
  std::wstring path_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  EventSource<ICoreWebView2StateChangedEventHandler> state_changed_;
};

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs
class DownloadStartingEventArgs final
    : public ComObject<DownloadStartingEventArgs,
                       Unimplemented<ICoreWebView2DownloadStartingEventArgs>> {
 public:
  DownloadStartingEventArgs(ComPtr<DownloadOperation> operation,
                            std::shared_ptr<EventOutcome> outcome)
      : operation_(std::move(operation)), path_(operation_->path()), outcome_(std::move(outcome)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2DownloadStartingEventArgs};

  HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    if (operation == nullptr) return E_POINTER;
    ComPtr<ICoreWebView2DownloadOperation> copy = operation_;
    *operation = copy.Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return answer(cancel_, cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    return copy_out(path_, path);
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    if (path == nullptr) return E_POINTER;
    path_ = path;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    return answer(handled_, handled);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    return outcome_->defer(deferral);
  }

  [[nodiscard]] bool cancel() const { return cancel_; }
  [[nodiscard]] bool handled() const { return handled_; }
  [[nodiscard]] const std::wstring& path() const { return path_; }

 private:
  static HRESULT answer(bool flag, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = flag ? TRUE : FALSE;
    return S_OK;
  }

  ComPtr<DownloadOperation> operation_;
  std::wstring path_;
  std::shared_ptr<EventOutcome> outcome_;
  bool cancel_ = false;
  bool handled_ = false;
};

// "If the path points to an existing file, the file will be overwritten. If the directory
// does not exist, it is created."
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs#get_resultfilepath
bool write_file(const std::wstring& path, const std::string& content) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  CloseHandle(file);
  return complete;
}

// The transfer, a turn of the message loop after the download started.
void transfer(const ComPtr<DownloadOperation>& operation, const std::string& content,
              bool interrupt) {
  if (!write_file(operation->path(), content)) {
    operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
    return;
  }
  if (interrupt) {
    // NOTE: the reference leaves open what an interrupted download leaves on disk; the
    // stand-in removes its partial file, so the name is free again for the next download.
    DeleteFileW(operation->path().c_str());
    operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED);
    return;
  }
  operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED,
                    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
}

// A download that runs until something exists at `hold_until`: the check acts while it runs
// (another program takes its name, say). Looked at every 50 ms, for at most 60 s.
void transfer_when_free(const RuntimePtr& runtime, const ComPtr<DownloadOperation>& operation,
                        const std::string& content, bool interrupt, const std::wstring& hold_until,
                        int checks_left, const Done& done) {
  if (!hold_until.empty() && checks_left > 0 &&
      GetFileAttributesW(hold_until.c_str()) == INVALID_FILE_ATTRIBUTES) {
    runtime->tasks->post_after(50, [=] {
      transfer_when_free(runtime, operation, content, interrupt, hold_until, checks_left - 1, done);
    });
    return;
  }
  transfer(operation, content, interrupt);
  done();
}

}  // namespace

void raise_download_starting(const ComPtr<WebView>& webview, const Json& line, Done done) {
  const RuntimePtr& runtime = webview->runtime();
  auto operation =
      make<DownloadOperation>(runtime, text_field(line, "uri"), text_field(line, "suggestedPath"));
  const std::string content = line.value("content", std::string());
  const bool interrupt = bool_field(line, "interrupt");
  const std::wstring hold_until = text_field(line, "holdUntil");

  // The outcome reads the args through this cell, filled once they exist. Args and outcome
  // hold each other until the outcome has run and empties it.
  auto args_cell = std::make_shared<ComPtr<DownloadStartingEventArgs>>();
  auto outcome = std::make_shared<EventOutcome>(
      runtime, [runtime, operation, args_cell, content, interrupt, hold_until, done] {
        const auto args = std::exchange(*args_cell, nullptr);
        runtime->transcript.write(Json{{"event", "DownloadStarting"},
                                       {"uri", to_utf8(operation->uri())},
                                       {"cancel", args->cancel()},
                                       {"handled", args->handled()},
                                       {"resultFilePath", to_utf8(args->path())}});
        // "If canceled, ... the state is changed to Interrupted with interrupt reason
        // UserCanceled"; Handled only hides the runtime's own download dialog: "The download will
        // progress as normal if it is not canceled".
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2downloadstartingeventargs
        if (args->cancel()) {
          operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
          done();
          return;
        }
        operation->set_path(args->path());
        runtime->tasks->post([runtime, operation, content, interrupt, hold_until, done] {
          transfer_when_free(runtime, operation, content, interrupt, hold_until, 60 * 20, done);
        });
      });
  *args_cell = make<DownloadStartingEventArgs>(operation, outcome);
  webview->events().download_starting.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                            args_cell->Get());
  outcome->handlers_returned();
}

}  // namespace velmaris::standin
