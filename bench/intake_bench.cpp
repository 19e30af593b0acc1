// The request intake as both transports run it for every invoke request: reading a
// custom-scheme POST (headers, origin, callback ids, body) and a message-channel string
// into an invoke request. The scheme figures include one copy of the request per
// iteration (the parser takes it by value; the shell moves it in).
#include <benchmark/benchmark.h>

#include <string>

#include "bridge/intake/channel_intake.hpp"
#include "bridge/intake/scheme_intake.hpp"

namespace {

using namespace korvandel;

// What the page's transport sends for `cmd` with a JSON body.
bridge::scheme_request scheme_post(const std::string& command, const std::string& body,
                                   const std::string& content_type = "application/json") {
  // The command goes into the URI as given, so callers pass it already percent-encoded:
  // "plugin%3Aapp%7Cversion" stands for plugin:app|version.
  bridge::scheme_request r;
  r.method = "POST";
  r.uri = "ipc://localhost/" + command;
  r.headers.add("Content-Type", content_type);
  r.headers.add("Orbel-Callback", "3141592653");
  r.headers.add("Orbel-Error", "2718281828");
  r.headers.add("Orbel-Invoke-Key", "rKq=0Z6v!m9d<c+H.2xW");
  r.headers.add("Origin", "https://app.korvandel.example");
  r.headers.add("Accept", "*/*");
  r.headers.add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)");
  // Copied byte for byte with no terminator; an empty string gives an empty body, which
  // scheme_empty_json uses.
  r.body.assign(body.begin(), body.end());
  return r;
}

// 1 << 20 is 1048576 letters, none of which needs escaping, so the callers can splice the result
// between JSON quotes as it is.
std::string megabyte_path() { return std::string(std::size_t{1} << 20, 'a'); }

void scheme_small_json(benchmark::State& state) {
  // Built before the loop, so putting the headers and body together stays out of the timing.
  const auto request = scheme_post("plugin%3Aclipboard-manager%7Cwrite_text", R"({"text":"copied from the page"})");
  for (auto _ : state) {
    auto parsed = bridge::parse_scheme_request(request);
    // Keeps the otherwise unused result alive for the optimizer, which could drop parsing work
    // whose outcome nothing reads.
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(scheme_small_json);

void scheme_empty_json(benchmark::State& state) {
  const auto request = scheme_post("plugin%3Aapp%7Cversion", "");
  for (auto _ : state) {
    auto parsed = bridge::parse_scheme_request(request);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(scheme_empty_json);

void scheme_megabyte_json(benchmark::State& state) {
  const auto request = scheme_post("plugin%3Apath%7Cnormalize", R"({"path":")" + megabyte_path() + R"("})");
  for (auto _ : state) {
    auto parsed = bridge::parse_scheme_request(request);
    benchmark::DoNotOptimize(parsed);
  }
  // Throughput counts body bytes only, not the URI or headers: 1048576 letters plus 11 of JSON
  // around them make 1048587 per iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(request.body.size()));
}
BENCHMARK(scheme_megabyte_json)->Unit(benchmark::kMicrosecond);

void scheme_megabyte_bytes(benchmark::State& state) {
  // The same letters without the JSON wrapper; the content type has to change with them, as a bare
  // run of letters is not JSON.
  const auto request = scheme_post("plugin%3Aimage%7Cnew", megabyte_path(), "application/octet-stream");
  for (auto _ : state) {
    auto parsed = bridge::parse_scheme_request(request);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(request.body.size()));
}
BENCHMARK(scheme_megabyte_bytes)->Unit(benchmark::kMicrosecond);

void scheme_refused_header(benchmark::State& state) {
  auto request = scheme_post("plugin%3Aapp%7Cversion", "{}");
  // Replacing the whole list drops the callback ids, the invoke key and the origin that
  // scheme_post added; only the content type is put back, while method, URI and body stay.
  request.headers = bridge::header_list();
  request.headers.add("Content-Type", "application/json");
  for (auto _ : state) {
    auto parsed = bridge::parse_scheme_request(request);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(scheme_refused_header);

void channel_small_message(benchmark::State& state) {
  // Parsed once outside the timing. The result is dereferenced at once, so the literal must remain
  // one that url::parse accepts.
  const auto frame = *url::parse("https://app.korvandel.example/inbox");
  // The adjacent literals join into one JSON object, so the commas at their ends matter. Command,
  // ids, key and payload match scheme_small_json, but the command needs no percent-encoding inside
  // JSON.
  const std::string message =
      R"({"cmd":"plugin:clipboard-manager|write_text","callback":3141592653,"error":2718281828,)"
      R"("options":{"customProtocolIpcBlocked":true},"payload":{"text":"copied from the page"},)"
      R"("__ORBEL_INVOKE_KEY__":"rKq=0Z6v!m9d<c+H.2xW"})";
  for (auto _ : state) {
    auto parsed = bridge::parse_channel_message(message, frame);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(channel_small_message);

void channel_megabyte_message(benchmark::State& state) {
  const auto frame = *url::parse("https://app.korvandel.example/inbox");
  const std::string message = R"({"cmd":"plugin:path|normalize","callback":1,"error":2,"payload":{"path":")" +
                              megabyte_path() + R"("},"__ORBEL_INVOKE_KEY__":"rKq=0Z6v!m9d<c+H.2xW"})";
  for (auto _ : state) {
    auto parsed = bridge::parse_channel_message(message, frame);
    benchmark::DoNotOptimize(parsed);
  }
  // Here the whole message counts, envelope included, since command, ids and payload arrive in one
  // string.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(message.size()));
}
BENCHMARK(channel_megabyte_message)->Unit(benchmark::kMicrosecond);

}  // namespace
