// Micro-benchmarks of the main window's decisions: one navigation decision (parsing the
// address text the web view hands over, then deciding), and the choice of a download name in a
// folder where 1,000 names are taken. Prints nanoseconds per operation; never fails on time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "url/url.h"
#include "window/download_policy.h"
#include "window/navigation_policy.h"

namespace {

namespace fs = std::filesystem;
using velmaris::window::choose_download_path;
using velmaris::window::decide_navigation;

const velmaris::url::Url& app_origin() {
  static const auto origin = *velmaris::url::parse("https://app.velmaris.com");
  return origin;
}

void BM_NavigationDecision(benchmark::State& state, const char* address) {
  for (auto _ : state) {
    auto decision = decide_navigation(std::string_view(address), app_origin());
    benchmark::DoNotOptimize(decision);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_NavigationDecision, allow_same_origin,
                  "https://app.velmaris.com/courses/42/lessons/7?tab=notes");
BENCHMARK_CAPTURE(BM_NavigationDecision, other_origin_handed_on,
                  "https://www.example.com/articles/2024/markets?utm_source=velmaris#top");
BENCHMARK_CAPTURE(BM_NavigationDecision, sign_in_with_flag,
                  "https://app.velmaris.com/api/auth/google?next=%2Fdashboard");
BENCHMARK_CAPTURE(BM_NavigationDecision, landing_path, "https://app.velmaris.com/en/pricing");
BENCHMARK_CAPTURE(BM_NavigationDecision, not_parseable, "https://exa mple.com/");

// Takes report.pdf and report (1).pdf .. report (999).pdf: every numbered name is tried before
// the last-resort name.
void take_report_names(const velmaris::testing::TempFolder& folder) {
  folder.add_file("report.pdf");
  for (int k = 1; k <= 999; ++k) folder.add_file("report (" + std::to_string(k) + ").pdf");
}

void BM_DownloadNameWith1000Taken(benchmark::State& state) {
  const velmaris::testing::TempFolder folder("velmaris-bench-");
  take_report_names(folder);
  for (auto _ : state) {
    auto chosen = choose_download_path(folder.path(), "/engine/report.pdf", 4242);
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DownloadNameWith1000Taken)->Unit(benchmark::kMicrosecond);

void BM_DownloadNameFree(benchmark::State& state) {
  const velmaris::testing::TempFolder folder("velmaris-bench-");
  take_report_names(folder);
  for (auto _ : state) {
    auto chosen = choose_download_path(folder.path(), "/engine/statement.pdf", 4242);
    benchmark::DoNotOptimize(chosen);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DownloadNameFree);

}  // namespace

BENCHMARK_MAIN();
