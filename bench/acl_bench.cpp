// The access check as the intake runs it for every invoke request: classify the origin,
// then resolve the command key against the shipped capability table.
#include <benchmark/benchmark.h>

#include <string>

#include "bridge/acl/authority.hpp"

namespace {

using korvandel::acl::authority;

authority shipped() { return std::move(*authority::create(korvandel::acl::shipped_table())); }

// The hosted origin, taken from the table's first remote pattern ("https://" + host).
std::string hosted_url(std::string_view path) {
  return std::string(korvandel::acl::shipped_table().allowed[0].entries[1].remote_url) + std::string(path);
}

void resolve_hosted(benchmark::State& state) {
  const auto acl = shipped();
  const auto from = acl.classify(hosted_url("/app/inbox?folder=2"));
  for (auto _ : state) {
    auto granted = acl.resolve("plugin:clipboard-manager|write_text", "main", "main", from);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(resolve_hosted);

void resolve_refused_key(benchmark::State& state) {
  const auto acl = shipped();
  const auto from = acl.classify(hosted_url("/"));
  for (auto _ : state) {
    auto granted = acl.resolve("plugin:process|exit", "main", "main", from);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(resolve_refused_key);

void resolve_foreign_origin(benchmark::State& state) {
  const auto acl = shipped();
  const auto from = acl.classify("https://elsewhere.example/page");
  for (auto _ : state) {
    auto granted = acl.resolve("plugin:clipboard-manager|write_text", "main", "main", from);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(resolve_foreign_origin);

void resolve_local(benchmark::State& state) {
  const auto acl = shipped();
  const auto from = acl.classify("orbel://localhost/index.html");
  for (auto _ : state) {
    auto granted = acl.resolve("plugin:window|set_focus", "main", "main", from);
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(resolve_local);

// What the intake does per request: classify the "Origin" header and resolve.
void classify_and_resolve(benchmark::State& state) {
  const auto acl = shipped();
  const auto origin = hosted_url("/");
  for (auto _ : state) {
    auto granted = acl.resolve("plugin:clipboard-manager|write_text", "main", "main", acl.classify(origin));
    benchmark::DoNotOptimize(granted);
  }
}
BENCHMARK(classify_and_resolve);

}  // namespace
