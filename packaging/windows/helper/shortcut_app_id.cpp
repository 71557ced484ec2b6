#include "shortcut_app_id.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>
// After shobjidl.h, which declares the property store they use.
#include <propkey.h>
#include <propvarutil.h>

#include "toolkit/win32/com.h"

namespace velmaris::setup {

using toolkit::win32::check;
using toolkit::win32::ComPtr;

Status set_shortcut_app_id(const std::wstring& shortcut, const std::wstring& app_id) {
  ComPtr<IShellLinkW> link;
  if (auto status = check(
          CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)),
          "could not create a shell link");
      !status) {
    return status;
  }
  ComPtr<IPersistFile> file;
  if (auto status = check(link.As(&file), "the shell link has no file interface"); !status) {
    return status;
  }
  if (auto status =
          check(file->Load(shortcut.c_str(), STGM_READWRITE), "could not read the shortcut");
      !status) {
    return status;
  }
  ComPtr<IPropertyStore> properties;
  if (auto status = check(link.As(&properties), "the shortcut has no property store"); !status) {
    return status;
  }
  PROPVARIANT value;
  if (auto status = check(InitPropVariantFromString(app_id.c_str(), &value),
                          "could not hold the AppUserModelID");
      !status) {
    return status;
  }
  const HRESULT set = properties->SetValue(PKEY_AppUserModel_ID, value);
  PropVariantClear(&value);
  if (auto status = check(set, "could not set the AppUserModelID"); !status) return status;
  if (auto status = check(properties->Commit(), "could not commit the AppUserModelID"); !status) {
    return status;
  }
  return check(file->Save(shortcut.c_str(), TRUE), "could not save the shortcut");
}

}  // namespace velmaris::setup
