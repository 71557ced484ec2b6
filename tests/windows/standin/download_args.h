// The download operation and the DownloadStarting event args, shared by the scripted
// downloads and the engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "com_object.h"
#include "deferral.h"
#include "event_source.h"
#include "runtime.h"
#include "text.h"
#include "unimplemented.h"

namespace velmaris::standin {

inline const char* state_name(COREWEBVIEW2_DOWNLOAD_STATE state) {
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
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* bytes) override {
    if (bytes == nullptr) return E_POINTER;
    *bytes = bytes_received_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* bytes) override {
    if (bytes == nullptr) return E_POINTER;
    *bytes = total_bytes_;
    return S_OK;
  }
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
  // Bytes have arrived: "BytesReceived ... The number of bytes that have been written to the
  // download file"; TotalBytesToReceive is -1 when the size is not known.
  // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadoperation#get_bytesreceived
  void set_bytes(std::int64_t received, std::int64_t total) {
    bytes_received_ = received;
    total_bytes_ = total;
  }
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
  std::int64_t bytes_received_ = 0;
  std::int64_t total_bytes_ = -1;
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

}  // namespace velmaris::standin
