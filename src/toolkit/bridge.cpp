#include "toolkit/bridge.h"

#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <random>

#include "toolkit/bridge_script.h"

namespace velmaris::toolkit {
namespace {

constexpr std::size_t kKeyBytes = 32;

// Comparison time does not depend on where the texts first differ, so a page cannot find the
// key one character at a time.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

Result<PageBridge> PageBridge::create() {
  // std::random_device reads the system's random source: /dev/urandom (or the getrandom
  // call) with glibc, rand_s (RtlGenRandom) with mingw-w64. Its constructor and call throw
  // when no source is there; that ends here as an error value.
  try {
    std::random_device source;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(kKeyBytes * 2);
    for (std::size_t i = 0; i < kKeyBytes; i += sizeof(unsigned int)) {
      unsigned int word = source();
      for (std::size_t b = 0; b < sizeof(unsigned int); ++b) {
        const auto byte = static_cast<unsigned char>(word >> (8 * b));
        key.push_back(kHex[byte >> 4]);
        key.push_back(kHex[byte & 0x0F]);
      }
    }
    return PageBridge(std::move(key));
  } catch (const std::exception& error) {
    return fail(std::string("cannot read the system's random source: ") + error.what());
  }
}

std::string PageBridge::script(std::string_view connect_js) const {
  std::string text(kBridgeScript);
  // The script text ends with the function expression; call it with the key and transport.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  text += "(";
  text += nlohmann::json(key_).dump();
  text += ", ";
  text += connect_js;
  text += ");\n";
  return text;
}

std::optional<BridgeRequest> PageBridge::read_request(std::string_view message) const {
  auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  const auto key = json.find("key");
  if (key == json.end() || !key->is_string() ||
      !same_secret(key->get_ref<const std::string&>(), key_)) {
    return std::nullopt;
  }
  const auto id = json.find("id");
  const auto command = json.find("command");
  const auto args = json.find("args");
  if (id == json.end() || !id->is_number_unsigned() || command == json.end() ||
      !command->is_string() || args == json.end() || !args->is_object()) {
    return std::nullopt;
  }
  return BridgeRequest{
      .id = id->get<std::uint64_t>(),
      .command = command->get<std::string>(),
      .args_json = args->dump(),
  };
}

std::optional<std::string> PageBridge::handle(std::string_view message, const BridgeSender& sender,
                                              const PageRequestHandler& on_request) const {
  auto request = read_request(message);
  if (!request) return std::nullopt;
  PageReply reply = on_request(PageRequest{
      .window_label = sender.window_label,
      .webview_label = sender.webview_label,
      .origin_address = sender.address,
      .command = std::move(request->command),
      .args_json = std::move(request->args_json),
  });
  return bridge_reply(request->id, reply);
}

std::string bridge_reply(std::uint64_t id, const PageReply& reply) {
  nlohmann::json out = {{"id", id}};
  if (reply) {
    auto value = nlohmann::json::parse(*reply, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      out["ok"] = false;
      out["error"] = "the command's answer is not JSON";
    } else {
      out["ok"] = true;
      out["value"] = std::move(value);
    }
  } else {
    out["ok"] = false;
    out["error"] = reply.error();
  }
  // Invalid UTF-8 in an answer is replaced rather than thrown about.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velmaris::toolkit
