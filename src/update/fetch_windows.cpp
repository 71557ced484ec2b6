/*
 * Downloads over WinHTTP, either into memory or onto the end of a file. Both fetches go the same
 * way: send_get opens the handles and waits for the response headers, status_code decides whether
 * the answer is usable, and read_body pulls the body in pieces and hands them to the caller's
 * sink. They differ in what a short body means: fetch_bytes refuses one that is shorter than
 * announced, while fetch_into_file keeps what came and reports the count, so that a later call can
 * ask for the rest.
 */
#include <windows.h>
// After windows.h, which it builds on.
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "update/fetch.h"

namespace velmaris::update {
namespace {

using base::win32::last_os_error;
using base::win32::to_wide;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using UniqueInternet = std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetCloser>;

// One request with its session and connection, which WinHTTP wants kept open as long as the
// request is (https://learn.microsoft.com/windows/win32/winhttp/hinternet-handles-in-winhttp).
struct Request {
  // Members are destroyed in reverse order, so the request closes first, then the connection, then
  // the session.
  UniqueInternet session;
  UniqueInternet connection;
  UniqueInternet request;
};

enum class Redirects { refused, followed };

// Returns once the response headers are in, with the body still unread. Each handle goes into
// `out` as soon as it is opened, so an early return closes those opened so far.
Result<Request> send_get(const url::Url& address, Redirects redirects, std::wstring_view headers) {
  if (address.scheme() != "https" && address.scheme() != "http") {
    return fail("not an http(s) address: " + std::string(address.href()));
  }
  Request out;
  out.session.reset(WinHttpOpen(L"Velmaris-Updater", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!out.session) return std::unexpected(last_os_error("WinHttpOpen"));
  // Resolve, connect, send and each receive: a stalled server ends the attempt, not the program.
  // https://learn.microsoft.com/windows/win32/api/winhttp/nf-winhttp-winhttpsettimeouts
  if (!WinHttpSetTimeouts(out.session.get(), 30'000, 30'000, 30'000, 60'000)) {
    return std::unexpected(last_os_error("WinHttpSetTimeouts"));
  }
  const auto host = to_wide(address.hostname());
  const auto port = address.effective_port().value_or(address.scheme() == "https" ? 443 : 80);
  out.connection.reset(WinHttpConnect(out.session.get(), host.c_str(), port, 0));
  if (!out.connection) return std::unexpected(last_os_error("WinHttpConnect"));
  const auto path = to_wide(std::string(address.pathname()) + std::string(address.search()));
  out.request.reset(WinHttpOpenRequest(out.connection.get(), L"GET", path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       address.scheme() == "https" ? WINHTTP_FLAG_SECURE : 0));
  if (!out.request) return std::unexpected(last_os_error("WinHttpOpenRequest"));
  // The option applies to this request handle, so it is set after the handle is opened and before
  // the request is sent.
  if (redirects == Redirects::refused) {
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(out.request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable,
                          sizeof disable)) {
      return std::unexpected(last_os_error("WinHttpSetOption(DISABLE_REDIRECTS)"));
    }
  }
  // Followed redirects keep WinHTTP's default policy, which never goes from https to http
  // (https://learn.microsoft.com/windows/win32/winhttp/option-flags#WINHTTP_OPTION_REDIRECT_POLICY).
  if (!WinHttpSendRequest(out.request.get(),
                          headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.data(),
                          static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    return std::unexpected(last_os_error("WinHttpSendRequest"));
  }
  if (!WinHttpReceiveResponse(out.request.get(), nullptr)) {
    return std::unexpected(last_os_error("WinHttpReceiveResponse"));
  }
  return out;
}

// Gives 0 when the status cannot be read, which no caller takes for 200 or 206, so such an answer
// is refused.
DWORD status_code(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return status;
}

// The announced body length, when the server gave one that fits.
std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t text[32] = {};
  // WinHttpQueryHeaders counts this buffer in bytes: 64 for 32 characters. The largest 64-bit
  // number has 20 digits, so it fits with its terminator.
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           text, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const wchar_t* c = text; *c; ++c) {
    // The bound is tested before multiplying: a value up to 1844674407370955160 can be multiplied
    // by 10 and take a digit up to 9 without wrapping.
    if (*c < L'0' || *c > L'9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(*c - L'0');
  }
  return value;
}

// Reads up to `limit` bytes into `sink`; a broken connection ends the reading early without an
// error, as does the end of the body. Returns the bytes read.
template <class Sink>
Result<std::uint64_t> read_body(HINTERNET request, std::uint64_t limit, Sink&& sink) {
  std::uint64_t read = 0;
  std::vector<std::uint8_t> buffer(64 * 1024);
  while (read < limit) {
    // The last piece is cut to what the limit leaves: with a limit of 100000, the reads ask for
    // 65536 and then, if the first came full, 34464.
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), limit - read));
    DWORD got = 0;
    if (!WinHttpReadData(request, buffer.data(), want, &got) || got == 0) break;
    if (auto written = sink(std::span<const std::uint8_t>(buffer.data(), got)); !written) {
      return std::unexpected(written.error());
    }
    read += got;
  }
  return read;
}

}  // namespace

Result<std::vector<std::uint8_t>> fetch_bytes(const url::Url& address, std::size_t max_bytes) {
  auto request = send_get(address, Redirects::refused, {});
  if (!request) return std::unexpected(request.error());
  if (const auto status = status_code(request->request.get()); status != 200) {
    return fail("" + std::string(address.href()) + " answered HTTP " + std::to_string(status));
  }
  std::vector<std::uint8_t> body;
  // One byte past the limit tells a body at the limit from one over it.
  auto read = read_body(request->request.get(), max_bytes + 1, [&](auto bytes) -> Status {
    body.insert(body.end(), bytes.begin(), bytes.end());
    return {};
  });
  if (!read) return std::unexpected(read.error());
  // Tested before the announced length: reading stops one byte past the limit, so a larger body
  // would otherwise be reported as broken off.
  if (body.size() > max_bytes) {
    return fail("" + std::string(address.href()) + " is larger than " + std::to_string(max_bytes) +
                " bytes");
  }
  if (const auto announced = content_length(request->request.get());
      announced && *announced != body.size()) {
    return fail("" + std::string(address.href()) + " broke off");
  }
  return body;
}

Result<PartialFetch> fetch_into_file(const url::Url& address, const std::filesystem::path& partial,
                                     std::uint64_t total) {
  // The file is the program's own, in its profile; it is opened without sharing, so nothing
  // else writes to it while it grows.
  base::win32::UniqueHandle file(CreateFileW(partial.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return std::unexpected(last_os_error("CreateFileW(" + partial.string() + ")"));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::unexpected(last_os_error("GetFileSizeEx"));
  std::uint64_t have = static_cast<std::uint64_t>(size.QuadPart);
  // Nothing is left to ask for, and a range starting at the end of the body would be answered with
  // an error. The caller checks the contents.
  if (have >= total) return PartialFetch{have, true};

  std::wstring headers;
  // The range is open-ended: with 1000 bytes in the file it reads "bytes=1000-", since the bytes
  // held are numbered 0 to 999.
  if (have > 0) headers = L"Range: bytes=" + std::to_wstring(have) + L"-\r\n";
  auto request = send_get(address, Redirects::followed, headers);
  if (!request) return std::unexpected(request.error());
  const auto status = status_code(request->request.get());
  bool resumed = true;
  if (status == 200) {
    // The whole body again: what the file holds is dropped and the count starts over.
    resumed = have == 0;
    // Cleared only after `resumed` is set from it. A first download answered with 200 still counts
    // as resumed, since no range was asked for.
    have = 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
      return std::unexpected(last_os_error("SetEndOfFile"));
    }
  } else if (status != 206 || have == 0) {
    // A 206 for an empty file also ends here, as no range was asked for.
    return fail("" + std::string(address.href()) + " answered HTTP " + std::to_string(status));
  }
  // For a 206 the announced length covers just the rest: with 1000 bytes held and a total of 3000,
  // up to 2000 may be announced.
  if (const auto announced = content_length(request->request.get());
      announced && have + *announced > total) {
    return fail("the setup is larger than the feed says");
  }
  LARGE_INTEGER end{};
  // After a 200 the file is empty and its end is its start; after a 206 the new bytes go behind
  // those held.
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_END)) {
    return std::unexpected(last_os_error("SetFilePointerEx"));
  }
  auto read = read_body(request->request.get(), total - have, [&](auto bytes) -> Status {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      return std::unexpected(last_os_error("WriteFile"));
    }
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return PartialFetch{have + *read, resumed};
}

}  // namespace velmaris::update
