// Hand-off text from any process of the user: decoding never crashes, yields valid UTF-8 within
// the limits, and what it yields encodes and decodes back to itself.
#include "fuzz_input.h"
#include "instance/handoff.h"
#include "toolkit/input_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaris;
  const fuzz::ExactBuffer input(data, size);
  const auto handoff = instance::decode_handoff(input.view());
  if (!handoff) return 0;
  if (handoff->arguments.size() > toolkit::max_handoff_arguments) {
    fuzz::invariant_broken("more arguments than the limit");
  }
  const std::string text = instance::encode_handoff(handoff->working_directory, handoff->arguments);
  // Repair may have grown the text (one invalid byte becomes three): only a text within the
  // limit comes back.
  if (text.size() - 1 <= toolkit::max_handoff_bytes && instance::decode_handoff(text) != handoff) {
    fuzz::invariant_broken("hand-off round trip");
  }
  if (text.find('\0') != text.size() - 1) fuzz::invariant_broken("NUL inside the text");
  return 0;
}
