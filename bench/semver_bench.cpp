/*
 * Times ordering two parsed versions, with parsing kept outside the timed loop, and parsing by
 * itself.
 */
#include <benchmark/benchmark.h>

#include "support/semver.hpp"

namespace {

void version_compare(benchmark::State& state) {
  // The texts differ only after the plus, 0017 against 17, so no earlier field can settle the
  // comparison.
  const auto a = *korvandel::semver::parse("1.12.3-rc.4+build.0017");
  const auto b = *korvandel::semver::parse("1.12.3-rc.4+build.17");
  for (auto _ : state) benchmark::DoNotOptimize(a < b);
}
BENCHMARK(version_compare);

void version_parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(korvandel::semver::parse("1.12.3-rc.4+build.0017"));
}
BENCHMARK(version_parse);

}  // namespace
