#include "engine_downloads.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "download_args.h"
#include "webview.h"

namespace velmaris::standin {

namespace {

// CoreWebView2DownloadInterruptReason's names, in the order of
// COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON.
// https://learn.microsoft.com/en-us/dotnet/api/microsoft.web.webview2.core.corewebview2downloadinterruptreason
constexpr std::string_view kInterruptReasonNames[] = {
    "None",
    "FileFailed",
    "FileAccessDenied",
    "FileNoSpace",
    "FileNameTooLong",
    "FileTooLarge",
    "FileMalicious",
    "FileTransientError",
    "FileBlockedByPolicy",
    "FileSecurityCheckFailed",
    "FileTooShort",
    "FileHashMismatch",
    "NetworkFailed",
    "NetworkTimeout",
    "NetworkDisconnected",
    "NetworkServerDown",
    "NetworkInvalidRequest",
    "ServerFailed",
    "ServerNoRange",
    "ServerBadContent",
    "ServerUnauthorized",
    "ServerCertificateProblem",
    "ServerForbidden",
    "ServerUnexpectedResponse",
    "ServerContentLengthMismatch",
    "ServerCrossOriginRedirect",
    "UserCanceled",
    "UserShutdown",
    "UserPaused",
    "DownloadProcessCrashed",
};

COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interrupt_reason_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kInterruptReasonNames); ++i) {
    if (kInterruptReasonNames[i] == name) {
      return static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(i);
    }
  }
  return COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
}

// The user's Downloads folder, or nothing.
std::wstring downloads_folder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// ResultFilePath as the runtime proposes it. NOTE: the reference says only "The path to the
// file"; the runtime, as Chromium does, proposes the user's Downloads folder and the server's
// name, numbered "name (1).ext", "name (2).ext", ... when the name is taken, on disk or by a
// download still running.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2downloadstartingeventargs#get_resultfilepath
std::wstring proposed_path(const std::wstring& folder, std::wstring name,
                           const std::set<std::wstring>& reserved) {
  if (name.empty()) name = L"download";
  const auto dot = name.rfind(L'.');
  const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
  const std::wstring extension =
      dot == std::wstring::npos || dot == 0 ? std::wstring() : name.substr(dot);
  std::wstring path = folder + L"\\" + name;
  for (int number = 1;
       reserved.contains(path) || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
       ++number) {
    path = folder + L"\\" + stem + L" (" + std::to_wstring(number) + L")" + extension;
  }
  return path;
}

// The engine writes on the Linux side: the path as Wine's drives map it.
// NOTE: wine_get_unix_file_name is Wine's own export of kernel32; the engine backend exists
// only under Wine.
std::optional<std::string> unix_path(const std::wstring& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::nullopt;
  char* converted = convert(path.c_str());
  if (converted == nullptr) return std::nullopt;
  std::string text(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return text;
}

}  // namespace

void EngineDownloads::starting(const ComPtr<WebView>& webview, std::int64_t id,
                               const std::wstring& uri, const std::wstring& name,
                               std::int64_t total_bytes, Answer answer) {
  const RuntimePtr& runtime = webview->runtime();
  const std::wstring proposed = proposed_path(downloads_folder(), name, reserved_);
  auto operation = make<DownloadOperation>(runtime, uri, proposed);
  reserved_.insert(proposed);
  reservations_[id] = proposed;
  operation->set_bytes(0, total_bytes);
  // The outcome reads the args through this cell, filled once they exist. Args and outcome
  // hold each other until the outcome has run and empties it.
  auto args_cell = std::make_shared<ComPtr<DownloadStartingEventArgs>>();
  auto outcome = std::make_shared<EventOutcome>(
      runtime, [running = std::weak_ptr<Running>(running_), runtime, id, operation, args_cell,
                answer = std::move(answer)] {
        const auto args = std::exchange(*args_cell, nullptr);
        runtime->transcript.write(Json{{"event", "DownloadStarting"},
                                       {"uri", to_utf8(operation->uri())},
                                       {"cancel", args->cancel()},
                                       {"handled", args->handled()},
                                       {"resultFilePath", to_utf8(args->path())}});
        // "If canceled, ... the state is changed to Interrupted with interrupt reason
        // UserCanceled"; Handled only hides the runtime's own download dialog.
        // https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/winrt/microsoft_web_webview2_core/corewebview2downloadstartingeventargs
        if (args->cancel()) {
          answer(std::nullopt);
          operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
          return;
        }
        operation->set_path(args->path());
        const auto path = unix_path(args->path());
        if (!path) {
          runtime->transcript.write(
              Json{{"event", "DownloadStarting"}, {"error", "no Unix path for the result file"}});
          answer(std::nullopt);
          operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                            COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED);
          return;
        }
        if (const auto list = running.lock()) (*list)[id] = operation;
        answer(*path);
      });
  *args_cell = make<DownloadStartingEventArgs>(operation, outcome);
  webview->events().download_starting.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                            args_cell->Get());
  outcome->handlers_returned();
}

void EngineDownloads::progress(std::int64_t id, std::int64_t received, std::int64_t total) {
  if (const auto found = running_->find(id); found != running_->end()) {
    found->second->set_bytes(received, total);
  }
}

void EngineDownloads::finished(std::int64_t id, bool completed, const std::string& reason) {
  if (const auto reservation = reservations_.find(id); reservation != reservations_.end()) {
    reserved_.erase(reservation->second);
    reservations_.erase(reservation);
  }
  const auto found = running_->find(id);
  if (found == running_->end()) return;
  const ComPtr<DownloadOperation> operation = std::move(found->second);
  running_->erase(found);
  operation->finish(
      completed ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
      completed ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE : interrupt_reason_named(reason));
}

}  // namespace velmaris::standin
