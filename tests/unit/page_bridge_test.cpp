// The page bridge's portable part: the per-run key, reading requests, answering them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/bridge.h"

namespace velmaris::toolkit {
namespace {

constexpr std::string_view kKey =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string message(const nlohmann::json& fields) { return fields.dump(); }

TEST(PageBridgeKey, IsFreshRandomHexPerBridge) {
  auto first = PageBridge::create();
  auto second = PageBridge::create();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(first->key().size(), 64u);
  EXPECT_EQ(first->key().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first->key(), second->key());
}

enum class Read { dropped, request, refused };

struct MessageCase {
  std::string name;
  std::string text;
  Read read;
  std::string error = {};  // of a refusal
};

// Names only: some texts are megabytes long.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ReadMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ReadMessage, ReadsWellFormedRequestsWithTheKeyAndRefusesThosePastALimit) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  const BridgeMessage read = bridge.read_message(GetParam().text);
  ASSERT_EQ(read.index(), static_cast<std::size_t>(GetParam().read));
  if (const auto* refusal = std::get_if<BridgeRefusal>(&read)) {
    EXPECT_EQ(refusal->id, 7u);
    EXPECT_EQ(refusal->error, GetParam().error);
  }
}

const nlohmann::json kGood = {{"key", kKey},
                              {"id", 7},
                              {"command", "plugin:deep-link|get_current"},
                              {"args", nlohmann::json::object()}};

nlohmann::json with(std::string_view field, nlohmann::json value) {
  auto copy = kGood;
  copy[std::string(field)] = std::move(value);
  return copy;
}

nlohmann::json without(std::string_view field) {
  auto copy = kGood;
  copy.erase(std::string(field));
  return copy;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReadMessage,
    ::testing::Values(
        MessageCase{"well_formed", message(kGood), Read::request},
        MessageCase{"wrong_key", message(with("key", std::string(kKey.substr(1)) + "0")),
                    Read::dropped},
        MessageCase{"key_prefix", message(with("key", std::string(kKey.substr(0, 63)))),
                    Read::dropped},
        MessageCase{"key_longer", message(with("key", std::string(kKey) + "0")), Read::dropped},
        MessageCase{"empty_key", message(with("key", "")), Read::dropped},
        MessageCase{"key_not_text", message(with("key", 1)), Read::dropped},
        MessageCase{"no_key", message(without("key")), Read::dropped},
        MessageCase{"no_id", message(without("id")), Read::dropped},
        MessageCase{"negative_id", message(with("id", -1)), Read::dropped},
        MessageCase{"id_text", message(with("id", "7")), Read::dropped},
        MessageCase{"command_not_text", message(with("command", 3)), Read::refused,
                    std::string(kCommandNotText)},
        MessageCase{"no_command", message(without("command")), Read::refused,
                    std::string(kCommandNotText)},
        MessageCase{"args_array", message(with("args", nlohmann::json::array())), Read::refused,
                    std::string(kArgsNotObject)},
        MessageCase{"args_null", message(with("args", nullptr)), Read::refused,
                    std::string(kArgsNotObject)},
        MessageCase{"args_text", message(with("args", "{}")), Read::refused,
                    std::string(kArgsNotObject)},
        MessageCase{"no_args", message(without("args")), Read::request},
        MessageCase{"no_command_nor_id", R"({"key":")" + std::string(kKey) + R"(","args":{}})",
                    Read::dropped},
        MessageCase{"not_json", "{\"key\":", Read::dropped},
        MessageCase{"array", "[1,2]", Read::dropped}, MessageCase{"empty", "", Read::dropped}),
    [](const auto& info) { return info.param.name; });

// A request for the granted command with `args` as its arguments text, in the order the bridge
// script sends the members; `after` goes in front of the closing brace.
std::string request_text(std::string_view args, std::string_view key = kKey,
                         std::string_view after = "") {
  return R"({"key":")" + std::string(key) +
         R"(","id":7,"command":"plugin:deep-link|get_current","args":)" + std::string(args) +
         std::string(after) + "}";
}

// Arguments `levels` deep: {"a":{"a":...{}...}}.
std::string nested_args(std::size_t levels) {
  std::string text;
  for (std::size_t i = 1; i < levels; ++i) text += R"({"a":)";
  text += "{}";
  text.append(levels - 1, '}');
  return text;
}

// A request of exactly `bytes` bytes, its arguments one padding string.
std::string request_of_size(std::size_t bytes) {
  const std::size_t frame = request_text(R"({"p":""})").size();
  return request_text(R"({"p":")" + std::string(bytes - frame, 'x') + R"("})");
}

// The request object is the first level, its arguments the second.
constexpr std::size_t kMaxDepth = bridge_message_limits.max_depth;
constexpr std::size_t kMaxBytes = bridge_message_limits.max_bytes;
const std::string kTooDeep = limit_refusal(JsonLimit::depth);
const std::string kTooLarge = limit_refusal(JsonLimit::size);
const std::string kWrongKey(kKey.size(), 'f');

INSTANTIATE_TEST_SUITE_P(
    Limits, ReadMessage,
    ::testing::Values(
        MessageCase{"deepest", request_text(nested_args(kMaxDepth - 1)), Read::request},
        MessageCase{"one_level_too_deep", request_text(nested_args(kMaxDepth)), Read::refused,
                    kTooDeep},
        MessageCase{"hundred_thousand_deep", request_text(nested_args(100'000)), Read::refused,
                    kTooDeep},
        MessageCase{"deep_arrays", request_text("[" + std::string(100'000, '[')), Read::refused,
                    kTooDeep},
        MessageCase{"brackets_in_strings_count_for_nothing",
                    request_text(R"({"p":"\")" + std::string(100, '[') + R"(\\"})"), Read::request},
        MessageCase{"largest", request_of_size(kMaxBytes), Read::request},
        MessageCase{"one_byte_too_large", request_of_size(kMaxBytes + 1), Read::refused, kTooLarge},
        MessageCase{"two_mebibytes", request_of_size(2 * kMaxBytes), Read::refused, kTooLarge},
        MessageCase{"too_large_and_too_deep", request_of_size(kMaxBytes + 1) + nested_args(100),
                    Read::refused, kTooLarge},
        // Read only as far as the limit: the key and id must come before it.
        MessageCase{
            "too_large_with_key_past_the_limit",
            R"({"p":")" + std::string(kMaxBytes, 'x') + R"(",)" + request_text("{}").substr(1),
            Read::dropped},
        MessageCase{"too_deep_with_key_and_id_after_the_arguments",
                    R"({"command":"c","args":)" + nested_args(100'000) + R"(,"key":")" +
                        std::string(kKey) + R"(","id":7})",
                    Read::refused, kTooDeep},
        MessageCase{"too_deep_without_the_key", request_text(nested_args(100'000), kWrongKey),
                    Read::dropped},
        MessageCase{"too_deep_without_an_id",
                    R"({"key":")" + std::string(kKey) + R"(","args":)" + nested_args(100'000) + "}",
                    Read::dropped},
        MessageCase{"too_deep_as_an_array", "[" + request_text(nested_args(100'000)) + "]",
                    Read::dropped}),
    [](const auto& info) { return info.param.name; });

// JSON.stringify never writes a name twice; when a message does, which member counts depends
// on the parser, so the message counts for nothing.
INSTANTIATE_TEST_SUITE_P(
    DuplicateNames, ReadMessage,
    ::testing::Values(
        MessageCase{"same_key_twice",
                    request_text("{}", kKey, R"(,"key":")" + std::string(kKey) + R"(")"),
                    Read::dropped},
        MessageCase{"wrong_key_then_right_key",
                    request_text("{}", kWrongKey, R"(,"key":")" + std::string(kKey) + R"(")"),
                    Read::dropped},
        MessageCase{"key_twice_once_escaped",
                    request_text("{}", kKey, R"(,"k\u0065y":")" + std::string(kKey) + R"(")"),
                    Read::dropped},
        MessageCase{"id_twice", request_text("{}", kKey, R"(,"id":8)"), Read::dropped},
        MessageCase{"command_twice",
                    request_text("{}", kKey, R"(,"command":"plugin:opener|open_url")"),
                    Read::dropped},
        MessageCase{"name_twice_in_the_arguments", request_text(R"({"url":"a","url":"b"})"),
                    Read::dropped},
        MessageCase{"name_twice_deep_in_the_arguments",
                    request_text(R"({"a":[{"b":{"c":1,"c":2}}]})"), Read::dropped},
        MessageCase{"same_name_in_sibling_objects",
                    request_text(R"({"a":{"c":1},"b":{"c":2},"c":[{"c":3},{"c":4}]})"),
                    Read::request},
        MessageCase{
            "too_deep_with_the_key_twice",
            request_text(nested_args(100'000), kKey, R"(,"key":")" + std::string(kKey) + R"(")"),
            Read::dropped}),
    [](const auto& info) { return info.param.name; });

struct Recorder {
  std::vector<PageRequest> requests;
  PageReply answer = std::string("[\"velmaris://auth?code=ab\"]");
  PageRequestHandler handler() {
    return [this](const PageRequest& request) {
      requests.push_back(request);
      return answer;
    };
  }
};

const BridgeSender kSender{
    .window_label = "main", .webview_label = "main", .address = "http://localhost:3000/dashboard"};

TEST(PageBridgeHandle, DropsARequestWithoutTheKeyUnanswered) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  Recorder recorder;
  EXPECT_EQ(bridge.handle(message(with("key", "guess")), kSender, recorder.handler()),
            std::nullopt);
  EXPECT_TRUE(recorder.requests.empty());
}

TEST(PageBridgeHandle, TakesTheSenderFromTheWebViewNotFromTheMessage) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  Recorder recorder;
  auto claimed = kGood;
  claimed["origin"] = "https://app.velmaris.com";
  claimed["window"] = "other";
  ASSERT_TRUE(bridge.handle(message(claimed), kSender, recorder.handler()).has_value());
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].origin_address, kSender.address);
  EXPECT_EQ(recorder.requests[0].window_label, "main");
  EXPECT_EQ(recorder.requests[0].command, "plugin:deep-link|get_current");
  EXPECT_EQ(recorder.requests[0].args_json, "{}");
}

TEST(PageBridgeHandle, AnswersWithTheValueOrTheErrorText) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  Recorder recorder;
  auto reply = bridge.handle(message(kGood), kSender, recorder.handler());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(nlohmann::json::parse(*reply),
            (nlohmann::json{{"id", 7}, {"ok", true}, {"value", {"velmaris://auth?code=ab"}}}));

  recorder.answer =
      std::unexpected(std::string("Command plugin:opener|open_url not allowed by ACL"));
  reply = bridge.handle(message(kGood), kSender, recorder.handler());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(nlohmann::json::parse(*reply),
            (nlohmann::json{{"id", 7},
                            {"ok", false},
                            {"error", "Command plugin:opener|open_url not allowed by ACL"}}));
}

// A request past a limit is answered without reaching the handler, and the bridge answers the
// next request as before.
TEST(PageBridgeHandle, RefusesARequestPastALimitAndAnswersTheNextOne) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  Recorder recorder;
  for (const auto& [text, error] : {std::pair{request_text(nested_args(100'000)), kTooDeep},
                                    std::pair{request_of_size(2 * kMaxBytes), kTooLarge}}) {
    const auto reply = bridge.handle(text, kSender, recorder.handler());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(nlohmann::json::parse(*reply),
              (nlohmann::json{{"id", 7}, {"ok", false}, {"error", error}}));
  }
  EXPECT_TRUE(recorder.requests.empty());
  ASSERT_TRUE(bridge.handle(request_text(nested_args(kMaxDepth - 1)), kSender, recorder.handler())
                  .has_value());
  ASSERT_EQ(recorder.requests.size(), 1u);
  EXPECT_EQ(recorder.requests[0].args_json, nested_args(kMaxDepth - 1));
}

TEST(PageBridgeLimits, RefusalsNameTheLimit) {
  EXPECT_EQ(limit_refusal(JsonLimit::size), "Request exceeds the size limit of 1048576 bytes");
  EXPECT_EQ(limit_refusal(JsonLimit::depth), "Request exceeds the nesting limit of 64 levels");
}

TEST(PageBridgeReply, NullAndBrokenAnswers) {
  EXPECT_EQ(nlohmann::json::parse(bridge_reply(1, std::string("null"))),
            (nlohmann::json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(
      nlohmann::json::parse(bridge_reply(2, std::string("{not json"))),
      (nlohmann::json{{"id", 2}, {"ok", false}, {"error", "the command's answer is not JSON"}}));
}

TEST(PageBridgeScript, CallsTheScriptWithKeyAndTransport) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  const std::string script = bridge.script("function (receive) { return null; }");
  const std::string call =
      "(\"" + std::string(kKey) + "\", function (receive) { return null; });\n";
  ASSERT_GE(script.size(), call.size());
  EXPECT_EQ(script.substr(script.size() - call.size()), call);
}

}  // namespace
}  // namespace velmaris::toolkit
