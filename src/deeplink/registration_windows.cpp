// The per-user registration of a URL scheme under HKEY_CURRENT_USER\Software\Classes, which
// Windows reads to start this program for the scheme's links. Rewritten at every start.
#include "deeplink/registration_windows.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "deeplink/executable_path.h"
#include "deeplink/registration.h"

namespace velmaris::deeplink {
namespace {

// KEY_READ | KEY_WRITE: the access the keys are created or opened with.
constexpr REGSAM key_access = KEY_READ | KEY_WRITE;
static_assert(key_access == 0x2001F);

using base::win32::to_utf8;
using base::win32::to_wide;
using base::win32::UniqueKey;

std::unexpected<Error> system_failure(std::string_view what, DWORD code) {
  return std::unexpected(base::win32::os_error(what, code));
}

Result<UniqueKey> create_or_open(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         key_access, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) {
    return system_failure("cannot create registry key " + to_utf8(path),
                          static_cast<DWORD>(status));
  }
  return UniqueKey(key);
}

// REG_SZ in UTF-16LE with its terminating NUL, which the byte count includes.
Status set_string(const UniqueKey& key, const std::wstring& name, const std::wstring& data) {
  const std::uint64_t bytes = (std::uint64_t{data.size()} + 1) * sizeof(wchar_t);
  if (bytes > (std::numeric_limits<DWORD>::max)()) {
    return system_failure("registry value too long", ERROR_INVALID_DATA);
  }
  const LSTATUS status =
      RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
  if (status != ERROR_SUCCESS) {
    return system_failure(
        "cannot write registry value " + to_utf8(name.empty() ? L"(default)" : name),
        static_cast<DWORD>(status));
  }
  return {};
}

}  // namespace

Result<std::string> registered_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return system_failure("cannot find the program's path", GetLastError());
    // A full buffer means the path was cut short (ERROR_INSUFFICIENT_BUFFER).
    if (length < buffer.size()) {
      const std::u16string_view path(reinterpret_cast<const char16_t*>(buffer.data()), length);
      return base::utf16_to_utf8_lossy(without_redundant_extended_length_prefix(path));
    }
    if (buffer.size() >= 32768) {
      return system_failure("cannot find the program's path", ERROR_INSUFFICIENT_BUFFER);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Status write_scheme_keys(HKEY root, std::string_view identifier, std::string_view scheme,
                         std::string_view executable) {
  const std::wstring scheme_key = L"Software\\Classes\\" + to_wide(scheme);
  const std::wstring program = to_wide(executable);
  {
    auto key = create_or_open(root, scheme_key);
    if (!key) return std::unexpected(key.error());
    const std::wstring description = L"URL:" + to_wide(identifier) + L" protocol";
    if (auto status = set_string(*key, L"", description); !status) return status;
    if (auto status = set_string(*key, L"URL Protocol", L""); !status) return status;
  }
  {
    auto key = create_or_open(root, scheme_key + L"\\DefaultIcon");
    if (!key) return std::unexpected(key.error());
    if (auto status = set_string(*key, L"", program + L",0"); !status) return status;
  }
  auto key = create_or_open(root, scheme_key + L"\\shell\\open\\command");
  if (!key) return std::unexpected(key.error());
  return set_string(*key, L"", L"\"" + program + L"\" \"%1\"");
}

Status register_scheme(const toolkit::AppIdentity& identity, std::string_view scheme) {
  // Obtained first: without it no key is touched.
  auto executable = registered_executable_path();
  if (!executable) return std::unexpected(executable.error());
  return write_scheme_keys(HKEY_CURRENT_USER, identity.identifier, scheme, *executable);
}

}  // namespace velmaris::deeplink
