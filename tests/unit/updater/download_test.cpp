#include "updater/download.hpp"

#include <gtest/gtest.h>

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
