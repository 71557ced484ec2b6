// Parsing speed of velmaris_url over generated corpora of realistic URLs. Prints URLs/s and
// bytes/s per corpus, and the heap allocations per parse (one, the result's buffer, for ASCII
// input is the goal).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace {

// Counts operator new calls of this process so that a benchmark can report allocations per
// parse. Only the benchmark thread allocates while a benchmark loop runs.
std::uint64_t allocation_count = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocation_count;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using velmaris::url::parse;

// A small deterministic generator (64-bit LCG) so that every run parses the same corpus.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33U);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 10> kHosts = {
    "www.example.com",     "app.velmaris.com",     "api.github.com",  "en.wikipedia.org",
    "cdn.jsdelivr.net",    "news.ycombinator.com", "docs.google.com", "localhost",
    "static.velmaris.com", "WWW.Example.ORG"};
constexpr std::array<std::string_view, 14> kSegments = {
    "dashboard",  "api",    "v1",  "users",    "12345",  "courses", "orders",
    "index.html", "static", "img", "logo.png", "search", "en",      "market-data"};
constexpr std::array<std::string_view, 8> kQueryKeys = {"q",          "page", "sort", "lang",
                                                        "utm_source", "id",   "ref",  "desktop"};
constexpr std::array<std::string_view, 6> kNonAsciiHosts = {
    "b\xC3\xBC"
    "cher.example",
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84",
    "m\xC3\xBCnchen.de",
    "\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
    "caf\xC3\xA9.fr",
    "stra\xC3\x9F"
    "e.de"};

std::string typical_http_url(Random& random) {
  std::string url = random.below(4) == 0 ? "http://" : "https://";
  url += random.pick(kHosts);
  if (random.below(10) == 0) url += ":8443";
  const std::uint32_t segments = 1 + random.below(4);
  for (std::uint32_t i = 0; i < segments; ++i) {
    url += '/';
    url += random.pick(kSegments);
  }
  if (random.below(2) == 0) {
    const std::uint32_t pairs = 1 + random.below(3);
    for (std::uint32_t i = 0; i < pairs; ++i) {
      url += i == 0 ? '?' : '&';
      url += random.pick(kQueryKeys);
      url += '=';
      url += std::to_string(random.below(100000));
    }
  }
  if (random.below(10) == 0) url += "#section-" + std::to_string(random.below(20));
  return url;
}

std::string other_url(Random& random) {
  const std::string n = std::to_string(random.below(100000));
  switch (random.below(10)) {
    case 0:
      return "velmaris://auth?code=" + std::to_string(random.next()) + "a9f3" + n;
    case 1:
      return "velmaris://shop/return?order=ORD-" + n;
    case 2:
      return "mailto:user" + n + "@example.com?subject=Hello%20there";
    case 3:
      return "tel:+1-555-0100-" + n;
    case 4:
      return "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==" + n;
    case 5:
      return random.below(2) == 0 ? "file:///C:/Users/u" + n + "/Documents/report.pdf"
                                  : "file:///home/u" + n + "/notes.txt";
    case 6:
      return "http://192.168." + std::to_string(random.below(256)) + "." +
             std::to_string(random.below(256)) + ":8080/status?n=" + n;
    case 7:
      return "http://[2001:db8::" + std::to_string(random.below(9999)) + "]/index.html";
    case 8:
      return std::string("https://") + std::string(random.pick(kNonAsciiHosts)) +
             "/katalog?id=" + n;
    default:
      return typical_http_url(random);
  }
}

std::vector<std::string> make_corpus(std::size_t size, bool typical_only) {
  Random random(0x5eed);
  std::vector<std::string> corpus;
  corpus.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    corpus.push_back(typical_only || random.below(2) == 0 ? typical_http_url(random)
                                                          : other_url(random));
  }
  return corpus;
}

void run_parse_benchmark(benchmark::State& state, const std::vector<std::string>& corpus) {
  std::size_t bytes = 0;
  for (const std::string& url : corpus) bytes += url.size();
  // Every URL of the corpus must parse, or the figures would measure failures.
  for (const std::string& url : corpus) {
    if (!parse(url)) {
      state.SkipWithError(("does not parse: " + url).c_str());
      return;
    }
  }
  const std::uint64_t allocations_before = allocation_count;
  for (auto _ : state) {
    for (const std::string& url : corpus) {
      auto result = parse(url);
      benchmark::DoNotOptimize(result);
    }
  }
  const auto urls = static_cast<double>(state.iterations()) * static_cast<double>(corpus.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(urls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["urls"] = static_cast<double>(corpus.size());
  state.counters["URLs/s"] = benchmark::Counter(urls, benchmark::Counter::kIsRate);
  state.counters["allocs/URL"] = static_cast<double>(allocation_count - allocations_before) / urls;
}

void BM_ParseTypicalHttp(benchmark::State& state) {
  static const std::vector<std::string> corpus = make_corpus(2000, true);
  run_parse_benchmark(state, corpus);
}
BENCHMARK(BM_ParseTypicalHttp);

void BM_ParseMixed(benchmark::State& state) {
  static const std::vector<std::string> corpus = make_corpus(2000, false);
  run_parse_benchmark(state, corpus);
}
BENCHMARK(BM_ParseMixed);

void BM_ParseRelativeToBase(benchmark::State& state) {
  const auto base = parse("https://app.velmaris.com/courses/intro/lesson-1?tab=notes");
  constexpr std::array<std::string_view, 6> kRelative = {
      "lesson-2", "../advanced/lesson-1",           "/dashboard", "?tab=video",
      "#top",     "//cdn.velmaris.com/img/logo.png"};
  std::size_t bytes = 0;
  for (const std::string_view input : kRelative) bytes += input.size();
  for (auto _ : state) {
    for (const std::string_view input : kRelative) {
      auto result = parse(input, &*base);
      benchmark::DoNotOptimize(result);
    }
  }
  const auto urls = static_cast<double>(state.iterations()) * kRelative.size();
  state.SetItemsProcessed(static_cast<std::int64_t>(urls));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["URLs/s"] = benchmark::Counter(urls, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRelativeToBase);

}  // namespace

BENCHMARK_MAIN();
