// Lossy text conversions for what the operating system hands us (command lines, paths,
// hand-off bytes): every invalid sequence becomes U+FFFD, so what comes out is valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::deeplink {

// https://encoding.spec.whatwg.org/#utf-8-decoder: each maximal invalid subpart becomes one
// U+FFFD; valid input comes back unchanged.
[[nodiscard]] std::string repair_utf8(std::string_view bytes);

// UTF-16 to UTF-8, every unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string utf16_to_utf8_lossy(std::u16string_view text);

// UTF-8 to UTF-16; invalid UTF-8 is repaired first, so this never fails.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);

}  // namespace velmaris::deeplink
