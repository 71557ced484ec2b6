// Owners for the Win32 handles and system-allocated memory the program keeps: each is released
// exactly once, by the call its kind needs, when the owner goes.
#pragma once

#include <windows.h>
// After windows.h, which it builds on (CoTaskMemFree; windows.h leaves it out when lean).
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace velmaris::base::win32 {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct IconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;

// Registry keys (advapi32).
struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

struct ModuleFreer {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

// Memory the system allocated with LocalAlloc and handed over (FormatMessageW's buffer,
// CommandLineToArgvW's array).
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};
template <class T>
using LocalMemory = std::unique_ptr<T, LocalFreer>;

// Memory a COM or shell call allocated with CoTaskMemAlloc and handed over (known-folder
// paths, item identifier lists; ole32). Such out-parameters are the caller's to free even when
// the call failed.
struct CoTaskMemFreer {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};
template <class T>
using CoTaskMemory = std::unique_ptr<T, CoTaskMemFreer>;

}  // namespace velmaris::base::win32
