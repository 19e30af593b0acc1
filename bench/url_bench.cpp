#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/url.hpp"
#include "support/url_pattern.hpp"

// Counts heap allocations so that the figures show what a test costs besides time. (GCC
// takes the replaced operator delete's free() for a mismatch once it is inlined.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using korvandel::url_pattern::pattern;

constexpr const char* page_url = "https://app.korvandel.example/workspace/4711/documents?tab=recent&q=hello#section-2";

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void url_parse(benchmark::State& state) {
  const long before = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(korvandel::url::parse(page_url));
  report_allocations(state, before);
}
BENCHMARK(url_parse);

// A remote URL pattern as the access check compiles it: absent search and hash, and an
// absent, empty or "/" pathname, become "*".
pattern access_pattern(const char* text) {
  auto i = *korvandel::url_pattern::parse_constructor_string(text);
  if (!i.search || i.search->empty()) i.search = "*";
  if (!i.hash || i.hash->empty()) i.hash = "*";
  if (!i.pathname || i.pathname->empty() || *i.pathname == "/") i.pathname = "*";
  return *pattern::compile(i);
}

void pattern_test(benchmark::State& state, const char* text) {
  const auto p = access_pattern(text);
  const auto u = *korvandel::url::parse(page_url);
  const long before = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(p.test(u));
  report_allocations(state, before);
}
BENCHMARK_CAPTURE(pattern_test, origin, "https://app.korvandel.example");
BENCHMARK_CAPTURE(pattern_test, origin_wildcard_path, "https://app.korvandel.example/*");

// For comparison: a component that needs the regular expression engine.
BENCHMARK_CAPTURE(pattern_test, regexp_path, "https://app.korvandel.example/workspace/:id(\\d+)/*");

void pattern_compile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(access_pattern("https://app.korvandel.example/*"));
}
BENCHMARK(pattern_compile);

}  // namespace
