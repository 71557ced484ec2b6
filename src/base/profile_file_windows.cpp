#include <windows.h>

#include <cstdint>
#include <string>

#include "base/profile_file.h"
#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"

namespace velmaris::base {
namespace {

namespace fs = std::filesystem;
using win32::UniqueHandle;

std::string shown(const fs::path& path) { return win32::to_utf8(path.native()); }

UniqueHandle owned(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::unexpected<Error> system_failure(const std::string& what, const fs::path& path, DWORD code) {
  return std::unexpected(win32::os_error(what + " " + shown(path), code));
}

// A new name beside `path`. CREATE_NEW refuses a name that is taken (by a link as much as by a
// file), so the name need only be unlikely to be taken, not secret.
std::wstring temporary_name(const fs::path& path, unsigned attempt) {
  LARGE_INTEGER counter{};
  (void)QueryPerformanceCounter(&counter);
  const std::uint64_t mixed = static_cast<std::uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ULL ^
                              (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ attempt;
  wchar_t suffix[17] = {};
  for (int digit = 15; digit >= 0; --digit) {
    suffix[digit] = L"0123456789abcdef"[(mixed >> ((15 - digit) * 4)) & 0xF];
  }
  return path.native() + L"." + suffix;
}

Status write_all(HANDLE file, std::string_view content, const fs::path& path) {
  for (std::size_t done = 0; done < content.size();) {
    DWORD put = 0;
    if (!WriteFile(file, content.data() + done, static_cast<DWORD>(content.size() - done), &put,
                   nullptr)) {
      return system_failure("cannot write", path, GetLastError());
    }
    done += put;
  }
  return {};
}

}  // namespace

Result<std::optional<std::string>> read_profile_file(const fs::path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction at the name is opened itself,
  // never what it names; the attribute check below refuses it.
  UniqueHandle file = owned(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return system_failure("cannot open", path, code);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) {
    return system_failure("cannot read", path, GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return fail(shown(path) + " is a link (a reparse point)");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(file.get()) != FILE_TYPE_DISK) {
    return fail(shown(path) + " is not a regular file");
  }
  const std::string too_large =
      shown(path) + " is larger than " + std::to_string(profile_file_size_limit) + " bytes";
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > profile_file_size_limit) return fail(too_large);
  // The size was read before the content: a file that grows meanwhile is cut off at the limit
  // and refused, never read on without end.
  std::string content(profile_file_size_limit + 1, '\0');
  std::size_t got = 0;
  while (got < content.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), content.data() + got, static_cast<DWORD>(content.size() - got), &read,
                  nullptr)) {
      return system_failure("cannot read", path, GetLastError());
    }
    if (read == 0) break;
    got += read;
  }
  if (got > profile_file_size_limit) return fail(too_large);
  content.resize(got);
  return content;
}

Status write_profile_file(const fs::path& path, std::string_view content) {
  if (content.size() > profile_file_size_limit) {
    return fail("cannot write " + shown(path) + ": more than " +
                std::to_string(profile_file_size_limit) + " bytes");
  }
  std::wstring temporary;
  UniqueHandle file;
  for (unsigned attempt = 0; !file; ++attempt) {
    temporary = temporary_name(path, attempt);
    // DELETE: a failed write removes exactly this file through its handle.
    file = owned(CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD code = file ? ERROR_SUCCESS : GetLastError();
    if (!file && ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 99)) {
      return system_failure("cannot write", path, code);
    }
  }
  auto written = write_all(file.get(), content, path);
  if (written && !FlushFileBuffers(file.get())) {
    written = system_failure("cannot write", path, GetLastError());
  }
  if (!written) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    (void)SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
    return written;
  }
  file.reset();
  // Renaming replaces the name itself: a link at `path` goes, and what it named is left alone.
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    (void)DeleteFileW(temporary.c_str());
    return system_failure("cannot write", path, code);
  }
  return {};
}

}  // namespace velmaris::base
