// Text as WebView2 hands it over (UTF-16, out-strings from the COM allocator) and as the test
// files hold it (UTF-8).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmaris::standin {

[[nodiscard]] std::string to_utf8(std::wstring_view text);
[[nodiscard]] std::string to_utf8(LPCWSTR text);
[[nodiscard]] std::wstring to_wide(std::string_view text);

// Every LPWSTR out-parameter of WebView2 is allocated with CoTaskMemAlloc; the caller frees it.
// https://learn.microsoft.com/en-us/microsoft-edge/webview2/concepts/win32-api-conventions#strings
[[nodiscard]] HRESULT copy_out(std::wstring_view text, LPWSTR* out);

// "0x80070005" or a decimal number, as the test knobs give HRESULTs.
[[nodiscard]] std::optional<HRESULT> parse_hresult(std::string_view text);
// "0x80070005", as the transcript shows them.
[[nodiscard]] std::string hresult_text(HRESULT result);

// An environment variable of the test, or nothing when it is not set.
[[nodiscard]] std::optional<std::wstring> environment_variable(const wchar_t* name);

}  // namespace velmaris::standin
