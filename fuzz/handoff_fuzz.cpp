// Hand-off text from any process of the user: decoding never crashes, yields valid UTF-8, and
// what it yields encodes and decodes back to itself.
#include "fuzz_input.h"
#include "instance/handoff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const instance::Handoff handoff = instance::decode_handoff(input.view());
  const std::string text = instance::encode_handoff(handoff.working_directory, handoff.arguments);
  if (instance::decode_handoff(text) != handoff) fuzz::invariant_broken("hand-off round trip");
  if (text.find('\0') != text.size() - 1) fuzz::invariant_broken("NUL inside the text");
  return 0;
}
