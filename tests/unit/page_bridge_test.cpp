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

struct MessageCase {
  const char* name;
  std::string text;
  bool accepted;
};

class ReadRequest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ReadRequest, AcceptsOnlyWellFormedRequestsWithTheKey) {
  const auto bridge = PageBridge::with_key(std::string(kKey));
  EXPECT_EQ(bridge.read_request(GetParam().text).has_value(), GetParam().accepted);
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
    Table, ReadRequest,
    ::testing::Values(
        MessageCase{"well_formed", message(kGood), true},
        MessageCase{"wrong_key", message(with("key", std::string(kKey.substr(1)) + "0")), false},
        MessageCase{"key_prefix", message(with("key", std::string(kKey.substr(0, 63)))), false},
        MessageCase{"key_longer", message(with("key", std::string(kKey) + "0")), false},
        MessageCase{"empty_key", message(with("key", "")), false},
        MessageCase{"key_not_text", message(with("key", 1)), false},
        MessageCase{"no_key", message(without("key")), false},
        MessageCase{"no_id", message(without("id")), false},
        MessageCase{"negative_id", message(with("id", -1)), false},
        MessageCase{"id_text", message(with("id", "7")), false},
        MessageCase{"command_not_text", message(with("command", 3)), false},
        MessageCase{"args_array", message(with("args", nlohmann::json::array())), false},
        MessageCase{"args_null", message(with("args", nullptr)), false},
        MessageCase{"no_args", message(without("args")), false},
        MessageCase{"not_json", "{\"key\":", false}, MessageCase{"array", "[1,2]", false},
        MessageCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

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
