#include "transcript.h"

#include <windows.h>

#include "text.h"

namespace velmaris::standin {

Transcript Transcript::from_environment() {
  return Transcript(environment_variable(L"VELMARIS_STANDIN_TRANSCRIPT").value_or(L""));
}

void Transcript::write(const Json& line) const {
  if (path_.empty()) return;
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  HANDLE file = CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

Json call(const char* method, const Json& arguments) {
  Json line{{"call", method}};
  for (const auto& [key, value] : arguments.items()) line[key] = value;
  return line;
}

}  // namespace velmaris::standin
