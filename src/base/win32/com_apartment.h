// COM on the calling thread, entered as a single-threaded apartment (what WebView2, the shell's
// dialogs and its folder calls want) and left again by the owner that entered it.
#pragma once

#include "base/error.h"

namespace velmaris::base::win32 {

// Whether a thread that already runs COM in the multithreaded model is good enough. The shell's
// folder calls work in either model; WebView2 does not.
enum class OtherModel : bool { Refused, Accepted };

class ComApartment {
 public:
  // CoInitializeEx with COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE. A thread that has
  // COM already (S_FALSE) counts, and is balanced like a first entry; RPC_E_CHANGED_MODE (the
  // thread runs the other model) counts only with OtherModel::Accepted, and is not balanced.
  [[nodiscard]] static Result<ComApartment> enter(OtherModel other_model = OtherModel::Refused);

  ComApartment(ComApartment&& other) noexcept;
  ComApartment& operator=(ComApartment&& other) noexcept;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();

 private:
  explicit ComApartment(bool entered) : entered_(entered) {}
  void leave();

  bool entered_ = false;
};

}  // namespace velmaris::base::win32
