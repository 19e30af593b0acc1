// Updater figures, each beside a floor measured in the same run:
// - a small request (connection, TLS handshake with the trust store, one tiny body) beside
//   `curl` of the same URL; the first request of the process is reported on its own, as it
//   prepares the system's trust store that later requests reuse;
// - verification of a 256 MiB archive beside libsodium's bare BLAKE2b-512 of the same bytes;
// - download (with its verification) of a 256 MiB archive from a local HTTPS server beside
//   `curl -o /dev/null` of the same URL, with the process's peak resident memory and the CPU
//   time each took (which the machine's other load does not inflate as much as the wall time).
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>

#include "support/base64.hpp"
#include "tests/unit/updater/local_server.hpp"
#include "updater/download.hpp"
#include "updater/http_client.hpp"
#include "updater/verify.hpp"

namespace {

namespace updater = korvandel::updater;
namespace testing = korvandel::updater::testing;
using clock_type = std::chrono::steady_clock;

// 256u << 20 is 268,435,456 bytes. It is a multiple of 8, so the fixture's loop of 8-byte words
// fills the archive with no zero tail.
constexpr std::size_t archive_size = 256u << 20;

std::string b64(std::span<const std::uint8_t> bytes) { return korvandel::base64::encode(bytes); }

// An archive on disk and in memory, signed (prehashed) with a key made here.
struct fixture {
  testing::temp_dir dir;
  std::vector<std::uint8_t> archive;
  std::string pubkey;
  std::string signature;

  fixture() {
    // Has to run before any other libsodium call. It returns 1 when the library is already
    // initialised, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    archive.resize(archive_size);
    // The fixed seed gives the same archive bytes on each run; only the key pair, and so the
    // signatures, differ.
    std::mt19937_64 generator(42);
    for (std::size_t i = 0; i + 8 <= archive.size(); i += 8) {
      const auto word = generator();
      std::memcpy(archive.data() + i, &word, 8);
    }
    testing::write_file(dir / "archive.tar.gz",
                        std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));

    std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // The same eight bytes go into the key line and the signature line, since the minisign format
    // pairs a signature with its key by this id.
    const std::uint8_t key_id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::uint8_t> key_line = {'E', 'd'};
    key_line.insert(key_line.end(), key_id, key_id + 8);
    key_line.insert(key_line.end(), pk, pk + sizeof pk);
    // Base64 is applied twice: once to the 42 raw bytes (2 of algorithm, 8 of key id, 32 of key),
    // then to the whole two-line text.
    pubkey = korvandel::base64::encode("untrusted comment: bench key\n" + b64(key_line) + "\n");

    std::uint8_t digest[64], sig[64], global[64];
    // Prehashed signing: the signature covers this 64-byte BLAKE2b digest, not the archive. "ED"
    // in the signature line marks that, while the key line keeps "Ed".
    crypto_generichash(digest, sizeof digest, archive.data(), archive.size(), nullptr, 0);
    crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    const std::string comment = "timestamp:0\tfile:archive.tar.gz\thashed";
    // The second signature covers the first one's 64 bytes followed by the comment text, without
    // its "trusted comment: " label. The text written below must therefore be exactly the string
    // signed here.
    std::vector<std::uint8_t> global_message(sig, sig + 64);
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    crypto_sign_detached(global, nullptr, global_message.data(), global_message.size(), sk);
    std::vector<std::uint8_t> sig_line = {'E', 'D'};
    sig_line.insert(sig_line.end(), key_id, key_id + 8);
    sig_line.insert(sig_line.end(), sig, sig + 64);
    signature = korvandel::base64::encode("untrusted comment: bench signature\n" + b64(sig_line) +
                                          "\ntrusted comment: " + comment + "\n" +
                                          b64(std::span<const std::uint8_t>(global, 64)) + "\n");
  }
};

// Built on the first call and kept until the process ends, so a run filtered to the small request
// never makes the archive. Both callers fetch it before their timed loops, which keeps its set-up
// out of the figures.
fixture& shared() {
  static fixture f;
  return f;
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// `field` must include the colon, as the number is parsed from right after it. std::stol skips the
// blanks and stops at the unit, so "VmHWM:   2048 kB" gives 2048. The result is -1 when no line
// starts with `field`.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  }
  return -1;
}

// Writing 5 makes Linux set VmHWM back to the current resident size. The temporary stream is
// flushed and closed at the end of the statement, so the write has been made before the function
// returns.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// CPU seconds (user and system) of this process, or of its children that have ended.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  // Whole seconds and microseconds are summed apart: 1.6 s of user and 0.7 s of system time give 1
  // + 1,300,000 / 1e6 = 2.3.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The system bundle and `certificate`, for curl to trust what the updater trusts.
std::filesystem::path curl_bundle(const testing::temp_dir& dir, const std::filesystem::path& certificate) {
  // --cacert replaces curl's default bundle, so the system's certificates have to be in this file
  // as well if curl is to load them too.
  const auto bundle = dir / "bundle.pem";
  testing::write_file(bundle,
                      testing::read_file("/etc/ssl/certs/ca-certificates.crt") + testing::read_file(certificate));
  return bundle;
}

void small_request_beside_curl(benchmark::State& state) {
  testing::temp_dir dir;
  testing::tls_identity identity;
  testing::route route;
  route.target = "/small";
  route.body = "ok";
  testing::https_server server({route}, identity);
  const auto url = server.url("/small");
  const auto target = *korvandel::url::parse(url);
  const auto bundle = curl_bundle(dir, identity.certificate());
  updater::network_settings network;
  network.trusted_certificate = identity.certificate();

  // -1 marks that no request has been timed yet; a steady clock never yields a negative span.
  double curl_total = 0, request_total = 0, first = -1;
  for (auto _ : state) {
    auto start = clock_type::now();
    // curl's span includes starting its process, which the updater's span has no counterpart for.
    testing::run({"curl", "-sS", "--cacert", bundle.string(), "-o", "/dev/null", url});
    curl_total += seconds_since(start);

    start = clock_type::now();
    // The client is created inside the timed span and anew in each iteration, so its set-up is
    // part of every figure.
    auto client = updater::http_client::create(network, {}, {});
    if (!client) {
      state.SkipWithError(client.error().message.c_str());
      return;
    }
    auto head = client->get(
        target, {}, [](const updater::response_head&) { return true; }, [](std::span<const std::uint8_t>) { return true; });
    const double elapsed = seconds_since(start);
    if (!head || head->status != 200) {
      // SkipWithError does not leave the loop by itself, hence the return; the counters below are
      // then not set.
      state.SkipWithError(head ? "the request failed" : head.error().message.c_str());
      return;
    }
    // This benchmark is registered before the download one, so in an unfiltered run in
    // registration order its first iteration makes the process's first request.
    if (first < 0) {
      first = elapsed;
    } else {
      request_total += elapsed;
    }
    // The first request counts here too, so the time the framework reports includes it while
    // later_request_ms does not.
    state.SetIterationTime(elapsed);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_request_ms"] = first * 1000;
  // request_total lacks the first request, hence n - 1: with 20 iterations, 0.095 s over 19
  // requests gives 5 ms. A single iteration would divide by zero, so it reports 0.
  state.counters["later_request_ms"] = n > 1 ? request_total / (n - 1) * 1000 : 0;
  state.counters["curl_ms"] = curl_total / n * 1000;
  state.counters["later_ratio_to_curl"] = n > 1 ? (request_total / (n - 1)) / (curl_total / n) : 0;
}
BENCHMARK(small_request_beside_curl)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void download_beside_curl(benchmark::State& state) {
  // The fixture's in-memory archive is resident from here on, so it is part of both the memory
  // before the download and the peak.
  auto& f = shared();
  testing::tls_identity identity;
  testing::route route;
  route.target = "/archive.tar.gz";
  route.body_file = f.dir / "archive.tar.gz";
  testing::https_server server({route}, identity);
  const auto url = server.url("/archive.tar.gz");
  // curl gets the same trust material as the updater: the system bundle and the test certificate.
  const auto bundle = curl_bundle(f.dir, identity.certificate());

  updater::update record;
  record.download_url = *korvandel::url::parse(url);
  record.signature = f.signature;
  record.pubkey = f.pubkey;
  record.network.trusted_certificate = identity.certificate();

  double curl_total = 0, download_total = 0, curl_cpu = 0, download_cpu = 0;
  long peak_kib = 0, baseline_kib = 0;
  for (auto _ : state) {
    // getrusage gives running totals, so each side's CPU time is the difference of two readings. A
    // child is counted only once it has been waited for.
    double cpu = cpu_seconds(RUSAGE_CHILDREN);
    auto start = clock_type::now();
    testing::run({"curl", "-sS", "--cacert", bundle.string(), "-o", "/dev/null", url});
    curl_total += seconds_since(start);
    curl_cpu += cpu_seconds(RUSAGE_CHILDREN) - cpu;

    // Without this reset VmHWM would still hold the highest value of earlier iterations or
    // benchmarks. It must come before the baseline reading and the download.
    reset_peak_memory();
    baseline_kib = status_kib("VmRSS:");
    cpu = cpu_seconds(RUSAGE_SELF);
    start = clock_type::now();
    auto bytes = updater::download(record, {}, {});
    const double elapsed = seconds_since(start);
    download_cpu += cpu_seconds(RUSAGE_SELF) - cpu;
    download_total += elapsed;
    // The peak is the highest of all iterations, whereas baseline_kib is overwritten and ends as
    // the last one's.
    peak_kib = std::max(peak_kib, status_kib("VmHWM:"));
    if (!bytes || bytes->size() != archive_size) {
      state.SkipWithError(bytes ? "short download" : bytes.error().message.c_str());
      return;
    }
    state.SetIterationTime(elapsed);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["curl_s"] = curl_total / n;
  state.counters["download_s"] = download_total / n;
  state.counters["ratio_to_curl"] = download_total / curl_total;
  state.counters["curl_cpu_s"] = curl_cpu / n;
  state.counters["download_cpu_s"] = download_cpu / n;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024;
  state.counters["rss_before_MiB"] = static_cast<double>(baseline_kib) / 1024;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}
BENCHMARK(download_beside_curl)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void verify_beside_blake2b(benchmark::State& state) {
  auto& f = shared();
  double hash_total = 0, verify_total = 0;
  for (auto _ : state) {
    std::uint8_t digest[64];
    auto start = clock_type::now();
    crypto_generichash(digest, sizeof digest, f.archive.data(), f.archive.size(), nullptr, 0);
    // Keeps the compiler from dropping a digest that nothing else reads.
    benchmark::DoNotOptimize(digest);
    hash_total += seconds_since(start);

    start = clock_type::now();
    auto verified = updater::verify_signature(f.archive, f.signature, f.pubkey);
    const double elapsed = seconds_since(start);
    verify_total += elapsed;
    if (!verified) {
      state.SkipWithError(verified.error().message.c_str());
      return;
    }
    state.SetIterationTime(elapsed);
  }
  // Each iteration covers 0.25 GiB, so five make 1.25.
  const double gib = static_cast<double>(archive_size) * static_cast<double>(state.iterations()) / (1u << 30);
  state.counters["blake2b_GiB_per_s"] = gib / hash_total;
  state.counters["verify_GiB_per_s"] = gib / verify_total;
  // Verification speed as a share of the bare hash's speed: 0.50 s of hashing against 0.625 s of
  // verifying gives 0.8.
  state.counters["throughput_ratio"] = hash_total / verify_total;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive_size));
}
BENCHMARK(verify_beside_blake2b)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
