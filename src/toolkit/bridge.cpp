#include "toolkit/bridge.h"

#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <vector>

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

// What a pass over a message finds without building anything: whether it is one object, the
// string "key" and unsigned "id" among its top-level members, and whether any object names a
// member twice. nlohmann's parser keeps its own nesting on a heap stack (one bit a level), so
// the pass is safe at any depth; names are tracked down to the nesting limit only.
class Envelope final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Envelope(std::size_t tracked_depth) : tracked_depth_(tracked_depth) {}

  static Envelope read(std::string_view text, std::size_t tracked_depth) {
    Envelope envelope(tracked_depth);
    // The result is not needed: a text that breaks off still yields what came before.
    (void)nlohmann::json::sax_parse(text.begin(), text.end(), &envelope);
    return envelope;
  }

  // An object whose "key" is a string, named once, with no name twice in any object.
  [[nodiscard]] bool unambiguous() const { return object_ && !duplicate_ && key_.has_value(); }
  [[nodiscard]] const std::optional<std::string>& found_key() const { return key_; }
  [[nodiscard]] const std::optional<std::uint64_t>& found_id() const { return id_; }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (depth_ == 1 && member_ == "id") id_ = value;
    return scalar();
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (depth_ == 1 && member_ == "key") key_ = value;
    return scalar();
  }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) object_ = true;
    if (++depth_ <= tracked_depth_) names_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ <= tracked_depth_ && !names_.back().insert(name).second) duplicate_ = true;
    if (depth_ == 1) member_ = name;
    return !duplicate_;
  }
  bool end_object() override {
    if (depth_-- <= tracked_depth_) names_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    // Only an object is a request; nothing else needs reading.
    if (depth_ == 0) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A lone scalar is no request; inside the object a scalar needs nothing more.
  bool scalar() const { return depth_ != 0; }

  std::size_t tracked_depth_;
  std::size_t depth_ = 0;
  bool object_ = false;
  bool duplicate_ = false;
  std::string member_;  // the top-level member whose value comes next
  std::vector<std::set<std::string, std::less<>>> names_;
  std::optional<std::string> key_;
  std::optional<std::uint64_t> id_;
};

}  // namespace

std::string limit_refusal(JsonLimit limit) {
  switch (limit) {
    case JsonLimit::size:
      return "Request exceeds the size limit of " +
             std::to_string(bridge_message_limits.max_bytes) + " bytes";
    case JsonLimit::depth:
      return "Request exceeds the nesting limit of " +
             std::to_string(bridge_message_limits.max_depth) + " levels";
  }
  return {};
}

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

BridgeMessage PageBridge::read_message(std::string_view message) const {
  const auto& limits = bridge_message_limits;
  // First the limits, which read nothing but bytes; then one pass that builds nothing; only a
  // message within the limits is parsed into values, whose handling may recurse.
  const auto exceeded = exceeded_json_limit(message, limits);
  const auto envelope = Envelope::read(message.substr(0, limits.max_bytes), limits.max_depth);
  if (!envelope.unambiguous() || !same_secret(*envelope.found_key(), key_)) return {};
  if (exceeded) {
    if (!envelope.found_id()) return {};
    return BridgeRefusal{.id = *envelope.found_id(), .error = limit_refusal(*exceeded)};
  }

  auto json = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return {};
  const auto id = json.find("id");
  if (id == json.end() || !id->is_number_unsigned()) return {};
  const auto request_id = id->get<std::uint64_t>();
  // The page's script leaves both checks to this side (bridge_script.js), so that every
  // document carries as little of it as can be.
  const auto command = json.find("command");
  if (command == json.end() || !command->is_string()) {
    return BridgeRefusal{.id = request_id, .error = std::string(kCommandNotText)};
  }
  const auto args = json.find("args");
  if (args != json.end() && !args->is_object()) {
    return BridgeRefusal{.id = request_id, .error = std::string(kArgsNotObject)};
  }
  return BridgeRequest{
      .id = request_id,
      .command = command->get<std::string>(),
      // JSON.stringify leaves out arguments that are undefined: none were given.
      .args_json = args == json.end() ? "{}" : args->dump(),
  };
}

std::optional<std::string> PageBridge::handle(std::string_view message, const BridgeSender& sender,
                                              const PageRequestHandler& on_request) const {
  auto read = read_message(message);
  if (const auto* refusal = std::get_if<BridgeRefusal>(&read)) {
    return bridge_reply(refusal->id, std::unexpected(refusal->error));
  }
  auto* request = std::get_if<BridgeRequest>(&read);
  if (request == nullptr) return std::nullopt;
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
