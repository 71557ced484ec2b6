// WebMessageReceived: the top-level document posts a message to the host.
#include <optional>
#include <string>
#include <utility>

#include "raised_events.h"
#include "scripted_events.h"
#include "text.h"

namespace velmaris::standin {

namespace {

// https://learn.microsoft.com/en-us/microsoft-edge/webview2/reference/win32/icorewebview2webmessagereceivedeventargs
class WebMessageReceivedEventArgs final
    : public ComObject<WebMessageReceivedEventArgs,
                       Unimplemented<ICoreWebView2WebMessageReceivedEventArgs>> {
 public:
  WebMessageReceivedEventArgs(std::wstring source, std::wstring json,
                              std::optional<std::wstring> string)
      : source_(std::move(source)), json_(std::move(json)), string_(std::move(string)) {}
  static constexpr const IID* kInterfaces[] = {&IID_ICoreWebView2WebMessageReceivedEventArgs};

  // "The URI of the document that sent this web message."
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return copy_out(source_, source);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    return copy_out(json_, json);
  }
  // "If the message posted is some other kind of JavaScript type this method fails with"
  // E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    if (message == nullptr) return E_POINTER;
    if (!string_) {
      *message = nullptr;
      return E_INVALIDARG;
    }
    return copy_out(*string_, message);
  }

 private:
  std::wstring source_;
  std::wstring json_;
  std::optional<std::wstring> string_;
};

}  // namespace

void raise_web_message(const ComPtr<WebView>& webview, const std::wstring& source,
                       const std::wstring& json, std::optional<std::wstring> string) {
  auto args = make<WebMessageReceivedEventArgs>(source, json, std::move(string));
  webview->events().web_message_received.raise(static_cast<ICoreWebView2*>(webview.Get()),
                                               args.Get());
  webview->runtime()->transcript.write(
      Json{{"event", "WebMessageReceived"}, {"source", to_utf8(source)}});
}

void raise_web_message_received(const ComPtr<WebView>& webview, const Json& line, Done done) {
  const std::wstring source = text_field(line, "source", webview->source());
  static const Json kAbsent;
  const auto found = line.find("json");
  const Json& message = found != line.end() ? *found : kAbsent;
  // A string goes through untouched, however long or deep the JSON text inside it: it is the
  // page's own postMessage string.
  std::optional<std::wstring> string;
  if (message.is_string()) string = to_wide(message.get_ref<const std::string&>());
  const std::wstring json = to_wide(message.dump(-1, ' ', false, Json::error_handler_t::replace));

  raise_web_message(webview, source, json, std::move(string));
  done();
}

}  // namespace velmaris::standin
