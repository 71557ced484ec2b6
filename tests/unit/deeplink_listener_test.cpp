#include <gtest/gtest.h>

#include <string>

#include "deeplink/intake.h"
#include "deeplink/listener.h"
#include "support/fake_app.h"
#include "toolkit/input_limits.h"

namespace velmaris::deeplink {
namespace {

using testing::FakeApp;

struct PayloadCase {
  std::string name;
  std::string payload;
  std::string loaded;  // empty: nothing routed
};

class ListenerPayloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(ListenerPayloads, RoutesWholePayloadsOnly) {
  FakeApp app;
  auto window = app.add_main_window();
  app.listen(std::string(new_url_event),
             make_deep_link_listener(app.handle(), *url::parse("http://localhost:3000")));
  app.emit(new_url_event, GetParam().payload);
  if (GetParam().loaded.empty()) {
    EXPECT_TRUE(window->requests.empty());
  } else {
    ASSERT_EQ(window->requests.size(), 4u);
    EXPECT_EQ(window->requests.back(), "navigate http://localhost:3000" + GetParam().loaded);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, ListenerPayloads,
    ::testing::Values(
        PayloadCase{"OneShopLink", R"(["velmaris://shop/return?order=x"])",
                    "/dashboard/shop/return?order=x"},
        PayloadCase{"FirstValidOfTwo", R"(["velmaris://other","velmaris://auth?code=ab"])",
                    "/api/auth/desktop/handoff?code=ab"},
        PayloadCase{"GoodAndMalformedString", R"(["velmaris://auth?code=ab","not a url"])", ""},
        PayloadCase{"NotAnArray", R"("velmaris://auth?code=ab")", ""},
        PayloadCase{"ObjectNotArray", R"({"url":"velmaris://auth?code=ab"})", ""},
        PayloadCase{"NumberElement", R"(["velmaris://auth?code=ab",1])", ""},
        PayloadCase{"BrokenJson", R"(["velmaris://auth?code=ab")", ""},
        PayloadCase{"Empty", "", ""}, PayloadCase{"EmptyArray", "[]", ""}),
    [](const auto& info) { return info.param.name; });

// Names only: some payloads are a mebibyte long.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

// A payload of exactly `bytes` bytes holding one sign-in link, padded in its query.
std::string payload_of_size(std::size_t bytes) {
  const std::string head = R"(["velmaris://auth?code=ab&p=)";
  const std::string tail = R"("])";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

constexpr std::size_t kMaxBytes = toolkit::deep_link_payload_limits.max_bytes;

INSTANTIATE_TEST_SUITE_P(
    Limits, ListenerPayloads,
    ::testing::Values(PayloadCase{"Largest", payload_of_size(kMaxBytes),
                                  "/api/auth/desktop/handoff?code=ab"},
                      PayloadCase{"OneByteTooLarge", payload_of_size(kMaxBytes + 1), ""},
                      PayloadCase{"HundredThousandDeep",
                                  std::string(100'000, '[') + R"("velmaris://auth?code=ab")" +
                                      std::string(100'000, ']'),
                                  ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmaris::deeplink
