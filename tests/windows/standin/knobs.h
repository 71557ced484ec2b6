// What a test tells the stand-in through the environment of the program it starts:
//   VELMARIS_STANDIN_NO_RUNTIME=1       the version query fails: no runtime is installed
//   VELMARIS_STANDIN_FAIL=<method>=<hresult>[,...]
//                                       the named call fails with that HRESULT; an asynchronous
//                                       operation fails through its completion handler
//   VELMARIS_STANDIN_DELAY=<method>=<milliseconds>[,...]
//                                       the named asynchronous operation completes no sooner
//                                       than that long after the call, as a real runtime
//                                       starting its browser processes does
//   VELMARIS_STANDIN_SCRIPT=<file>      JSON lines, each one event to raise (script_runner.h)
//   VELMARIS_STANDIN_ENGINE=127.0.0.1:<port>
//                                       the web views are velmaris-standin-engine's, reached
//                                       there (engine_backend.h); the script is not read
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmaris::standin {

class Knobs {
 public:
  [[nodiscard]] static Knobs from_environment();

  [[nodiscard]] bool no_runtime() const { return no_runtime_; }
  [[nodiscard]] const std::wstring& script_path() const { return script_path_; }
  // Empty: no engine, the scripted backend.
  [[nodiscard]] const std::string& engine_address() const { return engine_address_; }
  // The HRESULT that `method` is to fail with, if the test asked for one.
  [[nodiscard]] std::optional<HRESULT> failure(std::string_view method) const;
  // How long `method`'s completion is held back: none unless the test asked for it.
  [[nodiscard]] UINT delay(std::string_view method) const;
  // A part of VELMARIS_STANDIN_FAIL or VELMARIS_STANDIN_DELAY that could not be read, if any.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool no_runtime_ = false;
  std::wstring script_path_;
  std::string engine_address_;
  std::map<std::string, HRESULT, std::less<>> failures_;
  std::map<std::string, UINT, std::less<>> delays_;
  std::string error_;
};

}  // namespace velmaris::standin
