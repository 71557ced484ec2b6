#include "base/win32/com_apartment.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include <utility>

#include "base/win32/os_error.h"

namespace velmaris::base::win32 {

Result<ComApartment> ComApartment::enter(OtherModel other_model) {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (SUCCEEDED(result)) return ComApartment(true);
  if (result == RPC_E_CHANGED_MODE && other_model == OtherModel::Accepted) {
    return ComApartment(false);
  }
  return std::unexpected(os_error("could not initialise COM", static_cast<unsigned long>(result)));
}

ComApartment::ComApartment(ComApartment&& other) noexcept
    : entered_(std::exchange(other.entered_, false)) {}

ComApartment& ComApartment::operator=(ComApartment&& other) noexcept {
  if (this != &other) {
    leave();
    entered_ = std::exchange(other.entered_, false);
  }
  return *this;
}

ComApartment::~ComApartment() { leave(); }

void ComApartment::leave() {
  if (std::exchange(entered_, false)) CoUninitialize();
}

}  // namespace velmaris::base::win32
