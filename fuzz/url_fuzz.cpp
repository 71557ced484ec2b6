// libFuzzer target: velmaris_url must parse any bytes without crashing, and whatever it
// accepts must come back unchanged through its own serialization, also after each mutator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace {

using velmaris::url::parse;
using velmaris::url::Url;

// Exact-size heap copies, so that AddressSanitizer catches a read one byte too far.
class HeapCopy {
 public:
  explicit HeapCopy(std::string_view text)
      : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
    if (size_ != 0) std::memcpy(bytes_.get(), text.data(), size_);
  }
  [[nodiscard]] std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

void require(bool condition) {
  if (!condition) std::abort();
}

// parse(href) succeeds, gives an equal URL, and serializes the same.
void check_round_trip(const Url& url) {
  const HeapCopy href(url.href());
  const auto again = parse(href.view());
  require(again.has_value());
  require(*again == url);
  require(again->href() == url.href());
}

void check_url(const Url& url, std::string_view input) {
  check_round_trip(url);
  (void)url.origin();
  // Setting a component to what it already is changes nothing.
  Url same = url;
  const HeapCopy pathname(url.pathname());
  same.set_pathname(pathname.view());
  require(same == url);
  if (const auto query = url.query()) {
    const HeapCopy copy(*query);
    same.set_query(copy.view());
  } else {
    same.set_query(std::nullopt);
  }
  require(same == url);
  Url changed = url;
  changed.set_pathname(input);
  check_round_trip(changed);
  changed.set_query(input);
  check_round_trip(changed);
  changed.set_query(std::nullopt);
  changed.clear_fragment();
  check_round_trip(changed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const HeapCopy input(std::string_view(reinterpret_cast<const char*>(data), size));

  if (const auto url = parse(input.view())) check_url(*url, input.view());

  // Relative to a special, a file and a non-special base: every relative branch of the parser.
  for (const std::string_view base_text :
       {std::string_view("https://user:pw@example.com:8443/a/b/c?q#f"),
        std::string_view("file:///C:/dir/file"), std::string_view("sc://h/a/b?q")}) {
    const auto base = parse(base_text);
    require(base.has_value());
    if (const auto url = parse(input.view(), &*base)) check_url(*url, input.view());
  }

  // Form data: decoded pairs are valid UTF-8, so serializing and parsing again gives them back.
  const auto pairs = velmaris::url::parse_form_urlencoded(input.view());
  const HeapCopy serialized(velmaris::url::serialize_form_urlencoded(pairs));
  require(velmaris::url::parse_form_urlencoded(serialized.view()) == pairs);
  return 0;
}
