#include "updater/download.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "local_server.hpp"
#include "updater/status_text.hpp"

namespace updater = korvandel::updater;
using updater::testing::https_server;
using updater::testing::minisign_keys;
using updater::testing::route;
using updater::testing::temp_dir;
using updater::testing::tls_identity;

namespace {

struct observed {
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
  int finished = 0;
  [[nodiscard]] std::size_t total() const {
    std::size_t sum = 0;
    for (const auto& c : chunks) sum += c.first;
    return sum;
  }
};

class Download : public ::testing::Test {
 protected:
  Download() {
    archive.resize(300 * 1024);
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 7919) >> 3);
    updater::testing::write_file(files / "archive.tar.gz", archive);
  }

  route archive_route(std::string target) {
    route r;
    r.target = std::move(target);
    r.body_file = files / "archive.tar.gz";
    return r;
  }

  updater::update record_for(const https_server& server, std::string_view target) {
    updater::update record;
    record.version = "2.0.0";
    record.download_url = *korvandel::url::parse(server.url(target));
    record.signature = keys.sign(archive);
    record.pubkey = keys.pubkey();
    record.network.trusted_certificate = identity.certificate();
    return record;
  }

  korvandel::result<updater::byte_buffer> run(const updater::update& record, observed& seen) {
    return updater::download(
        record,
        [&seen](std::size_t length, std::optional<std::uint64_t> total) { seen.chunks.emplace_back(length, total); },
        [&seen] { ++seen.finished; });
  }

  tls_identity identity;
  minisign_keys keys;
  temp_dir files;
  std::string archive;
};

}  // namespace

TEST(ContentLength, OnlyPlainDecimalCounts) {
  struct {
    const char* value;
    std::optional<std::uint64_t> length;
  } cases[] = {
      {"1024", 1024},
      {"+1024", 1024},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"1 024", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"12\t", std::nullopt},
      {"1\x80", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::parse_content_length(c.value), c.length) << c.value;
}

TEST(ByteBuffer, GrowsWithoutLosingBytes) {
  updater::byte_buffer buffer;
  EXPECT_TRUE(buffer.empty());
  std::vector<std::uint8_t> expected;
  for (std::size_t piece = 1; expected.size() < (3u << 20); piece = piece * 3 + 1) {
    std::vector<std::uint8_t> bytes(piece);
    for (std::size_t i = 0; i < piece; ++i) bytes[i] = static_cast<std::uint8_t>(expected.size() + i * 31);
    buffer.append(bytes);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  updater::byte_buffer moved = std::move(buffer);
  EXPECT_TRUE(buffer.empty());
  ASSERT_EQ(moved.size(), expected.size());
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), expected.begin()));
}

// Room taken ahead (from a Content-Length) is only a hint: more bytes still fit, an
// impossible size changes nothing, and having its memory supplied early changes no byte.
TEST(ByteBuffer, ReservedRoomIsAHint) {
  updater::byte_buffer buffer;
  buffer.reserve(5000);
  const std::size_t reserved = buffer.capacity();
  EXPECT_GE(reserved, 5000u);
  std::vector<std::uint8_t> expected;
  for (std::size_t piece : {3000u, 2000u, 1u, 70000u}) {
    std::vector<std::uint8_t> bytes(piece, static_cast<std::uint8_t>(piece));
    buffer.append(bytes);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    if (expected.size() <= reserved) {
      EXPECT_EQ(buffer.capacity(), reserved);
    }
  }
  buffer.reserve(10);  // smaller than held: nothing changes
  buffer.reserve(SIZE_MAX);
  buffer.reserve(SIZE_MAX / 2);
  // Prefaulting the room, held bytes included, changes no byte; past the room it does nothing.
  EXPECT_TRUE(buffer.prefault(1, buffer.capacity()));
  EXPECT_FALSE(buffer.prefault(buffer.capacity(), 4096));
  ASSERT_EQ(buffer.size(), expected.size());
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin()));
  buffer.append(std::vector<std::uint8_t>(10, 1));
  EXPECT_EQ(buffer.size(), expected.size() + 10);
}

TEST(StatusText, CodeAndReasonPhrase) {
  EXPECT_EQ(updater::status_text(404), "404 Not Found");
  EXPECT_EQ(updater::status_text(503), "503 Service Unavailable");
  EXPECT_EQ(updater::status_text(599), "599 <unknown status code>");
}

TEST_F(Download, ReturnsTheVerifiedArchive) {
  https_server server({archive_route("/a.tar.gz")}, identity);
  observed seen;
  auto bytes = run(record_for(server, "/a.tar.gz"), seen);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), archive);
  EXPECT_EQ(seen.total(), archive.size());
  EXPECT_EQ(seen.finished, 1);
  for (const auto& chunk : seen.chunks) {
    EXPECT_GT(chunk.first, 0u);
    EXPECT_EQ(chunk.second, archive.size());
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "orbel-plugin-updater/2.10.1");
}

TEST_F(Download, ContentLengthReachesTheChunkCallbackOnlyWhenPlain) {
  route chunked = archive_route("/chunked");
  chunked.chunked = true;
  chunked.chunk_size = 10000;
  route plus = archive_route("/plus");
  plus.headers = {{"Content-Length", "+" + std::to_string(archive.size())}};
  route spaced = archive_route("/spaced");  // the transfer coding frames the body
  spaced.chunked = true;
  spaced.headers = {{"Content-Length", "307 200"}};
  https_server server({chunked, plus, spaced}, identity);

  struct {
    const char* target;
    std::optional<std::uint64_t> length;
  } cases[] = {{"/chunked", std::nullopt}, {"/plus", archive.size()}, {"/spaced", std::nullopt}};
  for (const auto& c : cases) {
    observed seen;
    auto bytes = run(record_for(server, c.target), seen);
    ASSERT_TRUE(bytes) << c.target << ": " << bytes.error().message;
    EXPECT_EQ(bytes->size(), archive.size()) << c.target;
    EXPECT_EQ(seen.total(), archive.size()) << c.target;
    EXPECT_EQ(seen.finished, 1) << c.target;
    ASSERT_FALSE(seen.chunks.empty());
    for (const auto& chunk : seen.chunks) EXPECT_EQ(chunk.second, c.length) << c.target;
  }
}

TEST_F(Download, Failures) {
  route missing;
  missing.target = "/missing";
  missing.status = 404;
  missing.body = "no such file";
  route odd = missing;
  odd.target = "/odd";
  odd.status = 599;
  route truncated = archive_route("/truncated");
  truncated.truncate = true;
  https_server server({missing, odd, truncated, archive_route("/a.tar.gz")}, identity);

  struct {
    const char* target;
    const char* error;  // nullptr: any error
  } cases[] = {
      {"/missing", "`Download request failed with status: 404 Not Found`"},
      {"/odd", "`Download request failed with status: 599 <unknown status code>`"},
      {"/truncated", nullptr},
  };
  for (const auto& c : cases) {
    observed seen;
    auto bytes = run(record_for(server, c.target), seen);
    ASSERT_FALSE(bytes) << c.target;
    if (c.error) {
      EXPECT_EQ(bytes.error().message, c.error);
    }
    EXPECT_EQ(seen.finished, 0) << c.target;
  }

  // Bytes that do not verify are not handed out.
  auto record = record_for(server, "/a.tar.gz");
  record.signature = keys.sign("another archive");
  observed seen;
  auto bytes = run(record, seen);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "The signature verification failed");
  EXPECT_EQ(seen.finished, 1);
}

// Within the size limit, the Content-Length only sizes the buffer ahead: a body shorter or
// longer than announced neither breaks the download nor its verification, which covers
// exactly the bytes that arrived. An absurd announcement is refused before the body.
TEST_F(Download, ContentLengthThatLies) {
  const std::string big = [] {
    std::string bytes(6u << 20, '\0');  // grows the buffer several times when nothing is announced
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
  }();
  updater::testing::write_file(files / "big.tar.gz", big);
  const std::string shorter = std::to_string(archive.size() - 1000);

  struct {
    const char* target;
    const char* length;  // the Content-Length sent, nullptr for the true one
    bool chunked = false;
    bool truncate = false;  // half the body, then the connection closes
    bool big_body = false;
    std::size_t signed_size = 0;  // the signature covers this many leading bytes (0: all)
    const char* error = nullptr;  // how the message starts; nullptr: the download succeeds
  } cases[] = {
      {"/shorter", shorter.c_str(), false, false, false, archive.size() - 1000},
      {"/shorter-whole-signed", shorter.c_str(), false, false, false, 0, "The signature verification failed"},
      {"/longer", "400000", false, true, false, 0, "Transferred a partial file"},
      {"/terabyte", "1099511627776", false, true, false, 0, "the release archive is larger than the limit"},
      {"/huge", "9223372036854775807", false, true, false, 0, "the release archive is larger than the limit"},
      {"/chunked-short", "1000", true},
      {"/chunked-huge", "9223372036854775807", true, false, false, 0, "the release archive is larger than the limit"},
      {"/chunked-big", nullptr, true, false, true},
      {"/chunked-big-short", "1", true, false, true},
      {"/plain-big", nullptr, false, false, true},
  };
  std::vector<route> routes;
  for (const auto& c : cases) {
    route r = archive_route(c.target);
    if (c.big_body) r.body_file = files / "big.tar.gz";
    if (c.length) r.headers = {{"Content-Length", c.length}};
    r.chunked = c.chunked;
    r.chunk_size = 65536;
    r.truncate = c.truncate;
    routes.push_back(std::move(r));
  }
  https_server server(routes, identity);

  for (const auto& c : cases) {
    const std::string& body = c.big_body ? big : archive;
    const std::string expected = c.signed_size ? body.substr(0, c.signed_size) : body;
    auto record = record_for(server, c.target);
    record.signature = keys.sign(expected);
    observed seen;
    auto bytes = run(record, seen);
    if (c.error) {
      ASSERT_FALSE(bytes) << c.target;
      EXPECT_TRUE(bytes.error().message.starts_with(c.error)) << c.target << ": " << bytes.error().message;
      continue;
    }
    ASSERT_TRUE(bytes) << c.target << ": " << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected) << c.target;
    EXPECT_EQ(seen.total(), expected.size()) << c.target;
    EXPECT_EQ(seen.finished, 1) << c.target;
  }
}

// No bigger archive than the limit is taken: an announced one is refused before its body,
// one that arrives without an announcement as soon as it grows past the limit.
TEST_F(Download, AnArchiveLargerThanTheLimitIsRefused) {
  route chunked = archive_route("/chunked");
  chunked.chunked = true;
  chunked.chunk_size = 10000;
  https_server server({archive_route("/plain"), chunked}, identity);
  const std::string refusal = "the release archive is larger than the limit of " +
                              std::to_string(archive.size() - 1) + " bytes";

  struct {
    const char* target;
    std::uint64_t limit;
    bool refused;
  } cases[] = {
      {"/plain", archive.size(), false},
      {"/chunked", archive.size(), false},
      {"/plain", archive.size() - 1, true},
      {"/chunked", archive.size() - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " with a limit of " + std::to_string(c.limit));
    observed seen;
    auto bytes = updater::download(
        record_for(server, c.target),
        [&seen](std::size_t length, std::optional<std::uint64_t> total) { seen.chunks.emplace_back(length, total); },
        [&seen] { ++seen.finished; }, c.limit);
    if (!c.refused) {
      ASSERT_TRUE(bytes) << bytes.error().message;
      EXPECT_EQ(bytes->size(), archive.size());
      continue;
    }
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, refusal);
    EXPECT_EQ(seen.finished, 0);
    EXPECT_LE(seen.total(), c.limit);
    // The announced size alone refuses it: not a byte of the body is taken.
    if (std::string_view(c.target) == "/plain") {
      EXPECT_TRUE(seen.chunks.empty());
    }
  }
}

namespace {

// The process's peak resident memory since the last reset_peak_memory(), in bytes.
std::size_t peak_memory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace

// A server that never stops sending fails the download at the limit, and the process holds
// no more than the limit's worth of the body meanwhile.
TEST_F(Download, AnEndlessBodyEndsAtTheLimitWithMemoryFlat) {
  constexpr std::uint64_t limit = 8u << 20;
  route endless;
  endless.target = "/endless";
  endless.body = std::string(1u << 20, 'z');
  endless.repeat = 256;  // far beyond the limit: without it, all of it would be taken
  endless.chunked = true;
  endless.chunk_size = 65536;
  https_server server({endless, archive_route("/a.tar.gz")}, identity);
  // What the first download of a process sets up once (TLS, the trust store) is not counted.
  observed warm_up;
  ASSERT_TRUE(run(record_for(server, "/a.tar.gz"), warm_up));

  if (!reset_peak_memory()) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  const std::size_t before = peak_memory();
  observed seen;
  auto bytes = updater::download(
      record_for(server, "/endless"),
      [&seen](std::size_t length, std::optional<std::uint64_t> total) { seen.chunks.emplace_back(length, total); },
      [&seen] { ++seen.finished; }, limit);
  const std::size_t peak = peak_memory();

  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, "the release archive is larger than the limit of 8388608 bytes");
  EXPECT_LE(seen.total(), limit);
  EXPECT_GT(seen.total(), limit - (1u << 20));  // stopped at the limit, not before
  // The body is held once, up to the limit. Under AddressSanitizer, memory freed while the
  // body arrives is kept from reuse for a while (its quarantine), about twice what arrived;
  // without a limit the whole endless body and that much again would be held.
  EXPECT_LT(peak - before, 4 * limit + (16u << 20)) << "peak resident memory grew from " << before << " to " << peak;
}

// The version the manifest announces must be the one the release is signed as, when its
// trusted comment names one; a signature that names none is taken as before.
TEST_F(Download, TheSignedVersionMustBeTheAnnouncedOne) {
  https_server server({archive_route("/a.tar.gz")}, identity);
  struct {
    std::optional<std::string> trusted_comment;  // nullopt: minisign's own, without a version
    const char* error;                           // nullptr: the download succeeds
  } cases[] = {
      {std::nullopt, nullptr},
      {"timestamp:1700000000\tfile:a.tar.gz\thashed\tversion:2.0.0", nullptr},
      {"version:2.0.0\tfile:a.tar.gz", nullptr},
      {"release notes for version:1.9.0", nullptr},  // not a field of its own
      {"timestamp:1700000000\tfile:a.tar.gz\thashed\tversion:1.9.0",
       "the release is signed as version 1.9.0, not the announced 2.0.0"},
      {"version:2.0.0+7", "the release is signed as version 2.0.0+7, not the announced 2.0.0"},
      {"version:2.0.0\tversion:1.0.0", "the release is signed as version 1.0.0, not the announced 2.0.0"},
      {"version:latest", "the release's signature names the version `latest`, which is not a semantic version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trusted_comment.value_or("minisign's own comment"));
    auto record = record_for(server, "/a.tar.gz");
    record.signature = keys.sign(archive, false, c.trusted_comment);
    observed seen;
    auto bytes = run(record, seen);
    if (!c.error) {
      ASSERT_TRUE(bytes) << bytes.error().message;
      continue;
    }
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, c.error);
  }
}

// The legacy signature form signs the raw bytes and is checked on the whole archive.
TEST_F(Download, LegacySignature) {
  https_server server({archive_route("/a.tar.gz")}, identity);
  auto record = record_for(server, "/a.tar.gz");
  record.signature = keys.sign(archive, true);
  observed seen;
  auto bytes = run(record, seen);
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), archive);

  record.signature = keys.sign(archive.substr(1), true);
  auto refused = run(record, seen);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The signature verification failed");
}

// The archive comes over https like the manifest, unless the configuration allows plain http.
TEST_F(Download, PlainHttpOnlyWhenTheConfigurationAllowsIt) {
  https_server plain({archive_route("/a.tar.gz")});
  auto record = record_for(plain, "/a.tar.gz");
  observed seen;
  auto refused = run(record, seen);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The update download URL must use a secure protocol like `https`.");
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_TRUE(seen.chunks.empty());

  record.network.dangerous_insecure_transport_protocol = true;
  auto allowed = run(record, seen);
  ASSERT_TRUE(allowed) << allowed.error().message;
  EXPECT_EQ(allowed->size(), archive.size());
}
