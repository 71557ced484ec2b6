// The scheme registration against the real registry of the Wine prefix, read back with the
// registry API: value types, data bytes and byte counts.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/built_in_config.h"
#include "base/win32/wide_text.h"
#include "deeplink/registration.h"
#include "deeplink/registration_windows.h"

namespace velmaris::deeplink {
namespace {

struct Value {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// Every value under HKEY_CURRENT_USER\<path>, by name.
std::vector<std::pair<std::wstring, Value>> values_of(const std::wstring& path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
      << std::string(path.begin(), path.end());
  std::vector<std::pair<std::wstring, Value>> values;
  if (key == nullptr) return values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_length = 256;
    Value value;
    DWORD size = 0;
    if (RegEnumValueW(key, index, name, &name_length, nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS) {
      break;
    }
    value.bytes.resize(size);
    name_length = 256;
    RegEnumValueW(key, index, name, &name_length, nullptr, &value.type, value.bytes.data(), &size);
    values.emplace_back(std::wstring(name, name_length), std::move(value));
  }
  RegCloseKey(key);
  return values;
}

// REG_SZ data as Windows stores it: UTF-16LE and the terminating NUL, counted.
Value sz(const std::wstring& text) {
  Value value{REG_SZ, {}};
  for (wchar_t c : text) {
    value.bytes.push_back(static_cast<BYTE>(c & 0xFF));
    value.bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  value.bytes.insert(value.bytes.end(), {0, 0});
  return value;
}

void expect_values(const std::wstring& path,
                   const std::vector<std::pair<std::wstring, Value>>& expected) {
  const auto actual = values_of(path);
  ASSERT_EQ(actual.size(), expected.size()) << std::string(path.begin(), path.end());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, value] = expected[i];
    const auto found = std::find_if(actual.begin(), actual.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    ASSERT_NE(found, actual.end()) << std::string(name.begin(), name.end());
    EXPECT_EQ(found->second.type, value.type);
    EXPECT_EQ(found->second.bytes, value.bytes) << std::string(name.begin(), name.end());
  }
}

class SchemeRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\velmaris");
    auto built = app::build_built_in_config();
    ASSERT_TRUE(built);
    identity = app::app_identity(*built);
    auto path = registered_executable_path();
    ASSERT_TRUE(path);
    program = base::win32::to_wide(*path);
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\velmaris"); }

  void expect_the_four_values() {
    expect_values(L"Software\\Classes\\velmaris",
                  {{L"", sz(L"URL:com.velmaris.desktop protocol")}, {L"URL Protocol", sz(L"")}});
    expect_values(L"Software\\Classes\\velmaris\\DefaultIcon", {{L"", sz(program + L",0")}});
    expect_values(L"Software\\Classes\\velmaris\\shell\\open\\command",
                  {{L"", sz(L"\"" + program + L"\" \"%1\"")}});
  }

  toolkit::AppIdentity identity;
  std::wstring program;
};

TEST_F(SchemeRegistration, WritesExactlyTheFourValues) {
  ASSERT_TRUE(register_scheme(identity, "velmaris"));
  expect_the_four_values();
  // The "URL Protocol" value is the empty string: one NUL, two bytes.
  EXPECT_EQ(sz(L"").bytes.size(), 2u);
  EXPECT_EQ(program.rfind(L"\\\\?\\", 0), std::wstring::npos);
  EXPECT_TRUE(program.ends_with(L"deeplink_registration_test.exe"));
}

TEST_F(SchemeRegistration, RewritingGivesTheSameDataAndKeepsForeignValues) {
  ASSERT_TRUE(register_scheme(identity, "velmaris"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\velmaris", 0, KEY_WRITE, &key),
            ERROR_SUCCESS);
  const std::wstring foreign = L"kept";
  RegSetValueExW(key, L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>(foreign.c_str()),
                 static_cast<DWORD>((foreign.size() + 1) * sizeof(wchar_t)));
  // Changed data is put back, too.
  const std::wstring stale = L"stale";
  RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(stale.c_str()),
                 static_cast<DWORD>((stale.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);

  ASSERT_TRUE(register_scheme(identity, "velmaris"));
  expect_values(L"Software\\Classes\\velmaris", {{L"", sz(L"URL:com.velmaris.desktop protocol")},
                                                 {L"URL Protocol", sz(L"")},
                                                 {L"Foreign", sz(L"kept")}});
}

// Sets the key's access list from SDDL text; the owner keeps the right to set it again.
bool set_access(const wchar_t* path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  HKEY key = nullptr;
  bool done = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, WRITE_DAC, &key) == ERROR_SUCCESS;
  if (done) {
    done = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  LocalFree(descriptor);
  return done;
}

TEST_F(SchemeRegistration, ReadOnlySchemeKeyFailsWithTheSystemError) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\velmaris", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Everyone may read the key, nobody may write it.
  ASSERT_TRUE(set_access(L"Software\\Classes\\velmaris", L"D:P(A;;KR;;;WD)"));
  const auto status = register_scheme(identity, "velmaris");
  ASSERT_TRUE(set_access(L"Software\\Classes\\velmaris", L"D:P(A;;KA;;;WD)"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().os_code, ERROR_ACCESS_DENIED);
  EXPECT_NE(status.error().message.find("Software\\Classes\\velmaris"), std::string::npos)
      << status.error().message;
  EXPECT_NE(status.error().message.find("(os error 5)"), std::string::npos)
      << status.error().message;
  EXPECT_TRUE(values_of(L"Software\\Classes\\velmaris").empty()) << "nothing was written";
}

TEST(RegisteredExecutablePath, IsTheRunningProgram) {
  const auto path = registered_executable_path();
  ASSERT_TRUE(path);
  wchar_t module[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  EXPECT_EQ(base::win32::to_wide(*path), std::wstring(module, length));
}

}  // namespace
}  // namespace velmaris::deeplink
