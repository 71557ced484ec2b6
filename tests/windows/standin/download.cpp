// DownloadStarting and the download that follows: the content is written to the path the
// host settled on, then the download completes, or ends interrupted.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "deferral.h"
#include "download_args.h"
#include "event_source.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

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
