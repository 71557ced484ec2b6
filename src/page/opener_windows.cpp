// The opener on Windows: ShellExecuteExW for addresses and folders, the shell's folder view
// with a selected item for files.
#include "page/opener_windows.h"

#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/utf.h"
#include "base/win32/com_apartment.h"
#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "page/opener.h"

namespace velmaris::page {
namespace windows {
namespace {

static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the shell-execute structure of 64-bit Windows");

std::unexpected<Error> fail_hresult(HRESULT result) {
  return std::unexpected(base::win32::os_error({}, static_cast<unsigned long>(result)));
}

bool is_existing_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Item identifier lists come from the shell's allocator.
using IdList = base::win32::CoTaskMemory<ITEMIDLIST>;

Result<IdList> parse_display_name(const std::wstring& path) {
  PIDLIST_ABSOLUTE raw = nullptr;
  const HRESULT result = SHParseDisplayName(path.c_str(), nullptr, &raw, 0, nullptr);
  IdList list(raw);
  if (FAILED(result)) return fail_hresult(result);
  return list;
}

}  // namespace

ShellExecuteRequest::ShellExecuteRequest(std::string_view address)
    : file_(base::win32::to_wide(address)), folder_(is_existing_folder(file_)) {}

SHELLEXECUTEINFOW ShellExecuteRequest::info() const {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = folder_ ? L"explore" : nullptr;
  info.lpFile = file_.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  info.lpClass = folder_ ? L"folder" : nullptr;
  return info;
}

std::wstring without_extended_length_prefix(std::wstring path) {
  constexpr std::wstring_view kPrefix = L"\\\\?\\";
  constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
  if (!base::is_valid_utf16(base::win32::as_utf16(path))) return path;
  // NOTE: "\\?\UNC\server\share" is the long form of "\\server\share"; cutting only "\\?\"
  // would leave "UNC\server\share", a relative path that names nothing.
  if (path.starts_with(kUncPrefix)) return L"\\\\" + path.substr(kUncPrefix.size());
  if (path.starts_with(kPrefix)) return path.substr(kPrefix.size());
  return path;
}

Result<std::wstring> full_path_name(const std::wstring& path) {
  if (path.empty()) return fail("cannot make an empty path absolute");
  if (path.find(L'\0') != std::wstring::npos) {
    return fail("strings passed to WinAPI cannot contain NULs");
  }
  // A path that kept its extended-length prefix is taken as it is: the full-path rules would
  // rewrite it.
  if (path.starts_with(L"\\\\?\\")) return path;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) {
      return std::unexpected(base::win32::last_os_error());
    }
    // On success the length excludes the terminating NUL; when the buffer is too small it is
    // the size needed including it.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(length);
  }
}

}  // namespace windows

Status open_with_system(std::string_view address) {
  const windows::ShellExecuteRequest request(address);
  SHELLEXECUTEINFOW info = request.info();
  if (!ShellExecuteExW(&info)) {
    return std::unexpected(base::win32::last_os_error());
  }
  return {};
}

Status reveal_with_system(const std::filesystem::path& path) {
  auto absolute = windows::full_path_name(windows::without_extended_length_prefix(path.native()));
  if (!absolute) return std::unexpected(absolute.error());
  if (!windows::exists(*absolute)) return fail("path doesn't exist");

  // The folder calls below work in either threading model, so a thread that runs COM in the
  // other one already is no failure.
  auto com = base::win32::ComApartment::enter(base::win32::OtherModel::Accepted);
  if (!com) return std::unexpected(com.error());

  const std::wstring folder = std::filesystem::path(*absolute).parent_path().native();
  auto folder_list = windows::parse_display_name(folder);
  if (!folder_list) return std::unexpected(folder_list.error());
  auto item_list = windows::parse_display_name(*absolute);
  if (!item_list) return std::unexpected(item_list.error());

  // The item is given by its absolute identifier list, which the call accepts in place of one
  // relative to the folder.
  LPCITEMIDLIST selected[] = {item_list->get()};
  const HRESULT result = SHOpenFolderAndSelectItems(folder_list->get(), 1, selected, 0);
  if (FAILED(result)) return windows::fail_hresult(result);
  return {};
}

}  // namespace velmaris::page
