#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "update/ecdsa_signature.h"

namespace velmaris::update {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes integer(const Bytes& value) {
  Bytes out{0x02, static_cast<std::uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes sequence(const Bytes& r, const Bytes& s) {
  Bytes body = integer(r);
  const Bytes second = integer(s);
  body.insert(body.end(), second.begin(), second.end());
  Bytes out{0x30, static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes filled(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }
Bytes with_front(std::uint8_t front, Bytes rest) {
  rest.insert(rest.begin(), front);
  return rest;
}
Bytes with_back(Bytes bytes, std::uint8_t back) {
  bytes.push_back(back);
  return bytes;
}

struct DerCase {
  std::string name;
  Bytes der;
  std::optional<Bytes> raw;  // nullopt: refused
};

void PrintTo(const DerCase& c, std::ostream* out) { *out << c.name; }

class DerToRaw : public ::testing::TestWithParam<DerCase> {};

TEST_P(DerToRaw, TakesStrictDerOnly) {
  const auto raw = raw_p256_signature(GetParam().der);
  ASSERT_EQ(raw.has_value(), GetParam().raw.has_value());
  if (raw) {
    EXPECT_EQ(Bytes(raw->begin(), raw->end()), *GetParam().raw);
  }
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

const Bytes ones = filled(32, 0x11);
const Bytes high = filled(32, 0x91);

INSTANTIATE_TEST_SUITE_P(
    Table, DerToRaw,
    ::testing::Values(
        DerCase{"ThirtyTwoBytesEach", sequence(ones, ones), concat(ones, ones)},
        DerCase{"HighBitAfterALeadingZero", sequence(with_front(0, high), ones),
                concat(high, ones)},
        DerCase{"ShortIntegerIsPadded", sequence(filled(31, 0x22), ones),
                concat(with_front(0, filled(31, 0x22)), ones)},
        DerCase{"NeedlessLeadingZero", sequence(with_front(0, ones), ones), std::nullopt},
        DerCase{"Negative", sequence(high, ones), std::nullopt},
        DerCase{"ThirtyThreeBytes", sequence(filled(33, 0x11), ones), std::nullopt},
        DerCase{"ZeroR", sequence(Bytes{0}, ones), std::nullopt},
        DerCase{"EmptyInteger", sequence(Bytes{}, ones), std::nullopt},
        DerCase{"TrailingByte", with_back(sequence(ones, ones), 0), std::nullopt},
        DerCase{"ThreeIntegers",
                Bytes{0x30, 0x09, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01},
                std::nullopt},
        DerCase{"LongFormLength", Bytes{0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01},
                std::nullopt},
        DerCase{"NotASequence", Bytes{0x31, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01},
                std::nullopt},
        DerCase{"Empty", Bytes{}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmaris::update
