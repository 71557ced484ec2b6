// Download files on Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING, an exclusive copy
// across volumes, and the staging folder in the user's local application data.
#include <windows.h>

#include <array>
#include <string>
#include <system_error>

#include "base/win32/handles.h"
#include "base/win32/os_error.h"
#include "base/win32/wide_text.h"
#include "window/download_files.h"

namespace velmaris::window {
namespace {

using base::win32::UniqueHandle;
using std::filesystem::path;

std::unexpected<Error> fail_os(const std::string& what, DWORD code) {
  return fail(what + ": " + base::win32::describe_os_error(code), static_cast<int>(code));
}

std::string shown(const path& file) { return base::win32::to_utf8(file.native()); }

bool names_something(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

UniqueHandle owned(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

Status copy_all(HANDLE from, HANDLE to) {
  std::array<char, 1 << 16> buffer{};
  while (true) {
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      return fail_os("cannot read the downloaded file", GetLastError());
    }
    if (got == 0) return {};
    for (DWORD written = 0; written < got;) {
      DWORD put = 0;
      if (!WriteFile(to, buffer.data() + written, got - written, &put, nullptr)) {
        return fail_os("cannot write the file", GetLastError());
      }
      written += put;
    }
  }
}

// The move for when MoveFileExW cannot: the destination is created with CREATE_NEW, so, as
// with the move, nothing there is ever replaced.
Result<MoveOutcome> copy_exclusively(const path& from, const path& to) {
  UniqueHandle source = owned(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) return fail_os("cannot open the downloaded file", GetLastError());
  // DELETE: a failed copy removes exactly this file through its handle, never whatever might
  // have taken its name meanwhile.
  UniqueHandle target = owned(CreateFileW(to.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target) {
    const DWORD error = GetLastError();
    if (names_something(error)) return MoveOutcome::name_taken;
    return fail_os("cannot create " + shown(to), error);
  }
  auto copied = copy_all(source.get(), target.get());
  // The staged file goes only once the copy is on disk.
  if (copied && !FlushFileBuffers(target.get())) {
    copied = fail_os("cannot flush the file", GetLastError());
  }
  if (!copied) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    (void)SetFileInformationByHandle(target.get(), FileDispositionInfo, &dispose, sizeof dispose);
    return std::unexpected(copied.error());
  }
  target.reset();
  source.reset();
  (void)DeleteFileW(from.c_str());  // a leftover in the staging folder goes at the next start
  return MoveOutcome::moved;
}

}  // namespace

Result<MoveOutcome> move_without_replacing(const path& from, const path& to) {
  // No flags: without MOVEFILE_REPLACE_EXISTING an existing entry at `to` makes the move fail,
  // and without MOVEFILE_COPY_ALLOWED it never turns into a copy that could end half done.
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return MoveOutcome::moved;
  const DWORD error = GetLastError();
  if (names_something(error)) return MoveOutcome::name_taken;
  if (error == ERROR_NOT_SAME_DEVICE) return copy_exclusively(from, to);
  return fail_os("cannot move the download to " + shown(to), error);
}

Status prepare_staging_folder(const path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail_os("cannot create " + shown(folder), static_cast<DWORD>(error.value()));
  // The folder inherits the access of the user's local application data, which is the
  // user's alone. A link or junction in its place could lead anywhere: refused.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return fail_os("cannot read " + shown(folder), GetLastError());
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return fail(shown(folder) + " is not a folder of its own");
  }
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::error_code ignored;
    std::filesystem::remove_all(entries->path(), ignored);
  }
  if (error) return fail_os("cannot empty " + shown(folder), static_cast<DWORD>(error.value()));
  return {};
}

}  // namespace velmaris::window
