/*
 * Feeds JSON texts through the updater's configuration reader and checks the resulting fields or
 * the error. The first three tests call parse_config, covering key spellings, defaults and
 * malformed input; the last calls read_config and covers which endpoint schemes are accepted. Each
 * test builds its own input, so they share no state and can run in any order.
 */
#include "updater/config.hpp"

#include <gtest/gtest.h>

namespace updater = korvandel::updater;
using nlohmann::json;

TEST(UpdaterConfig, ReadsKeysAndKebabSpellings) {
  // Mixes camelCase and kebab-case keys in one object, and adds an unknown key that must not make
  // parsing fail. The second endpoint's `{{target}}` must get through URL parsing too, though only
  // the count checks it.
  auto read = updater::parse_config(json::parse(R"({
    "endpoints": ["https://updates.example/downloads/latest.json", "https://mirror.example/{{target}}"],
    "pubkey": "a2V5",
    "windows": {"installerArgs": ["/S"], "installMode": "quiet"},
    "dangerous-insecure-transport-protocol": true,
    "dangerousAcceptInvalidCerts": true,
    "dangerous-accept-invalid-hostnames": true,
    "somethingNew": 1
  })"));
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->endpoints.size(), 2u);
  EXPECT_EQ(read->endpoints[0].href(), "https://updates.example/downloads/latest.json");
  EXPECT_EQ(read->pubkey, "a2V5");
  ASSERT_TRUE(read->windows);
  EXPECT_EQ(read->windows->installer_args, std::vector<std::string>{"/S"});
  EXPECT_EQ(read->windows->mode, updater::install_mode::quiet);
  EXPECT_TRUE(read->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(read->dangerous_accept_invalid_certs);
  EXPECT_TRUE(read->dangerous_accept_invalid_hostnames);
}

TEST(UpdaterConfig, Defaults) {
  // `pubkey` is the one key given, so everything asserted below is what an absent key yields.
  auto read = updater::parse_config(json::parse(R"({"pubkey": "k"})"));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(read->endpoints.empty());
  EXPECT_FALSE(read->windows);
  EXPECT_FALSE(read->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(read->dangerous_accept_invalid_certs);
  EXPECT_FALSE(read->dangerous_accept_invalid_hostnames);
}

TEST(UpdaterConfig, RejectsMalformedObjects) {
  struct {
    const char* text;
    const char* error;  // nullptr: any error
  } cases[] = {
      {R"({"endpoints": []})", "missing field `pubkey`"},
      {R"({"pubkey": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"pubkey": "k", "endpoints": "https://a.example/"})", nullptr},
      {R"({"pubkey": "k", "endpoints": ["not a url"]})", nullptr},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": "yes"})", nullptr},
      {R"({"pubkey": "k", "windows": {"installMode": "loud"}})", nullptr},
      {"null", nullptr},
  };
  // Every text is valid JSON, even `null`, so json::parse does not throw and the refusal has to
  // come from parse_config.
  for (const auto& c : cases) {
    auto read = updater::parse_config(json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    if (c.error) {
      EXPECT_EQ(read.error().message, c.error) << c.text;
    }
  }
}

TEST(UpdaterConfig, EndpointsMustUseHttpsUnlessAllowed) {
  const std::string insecure = "The configured updater endpoint must use a secure protocol like `https`.";
  // One http endpoint after a good https one is enough to refuse the whole configuration; either
  // spelling of the opt-out key lifts that.
  struct {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"pubkey": "k", "endpoints": ["https://a.example/x"]})", true},
      {R"({"pubkey": "k", "endpoints": ["https://a.example/x", "http://b.example/x"]})", false},
      {R"({"pubkey": "k", "endpoints": ["HTTPS://a.example/x"]})", true},  // schemes are lower-cased by parsing
      {R"({"pubkey": "k", "endpoints": ["ftp://a.example/x"]})", false},
      {R"({"pubkey": "k", "endpoints": ["http://b.example/x"], "dangerousInsecureTransportProtocol": true})", true},
      {R"({"pubkey": "k", "endpoints": ["http://b.example/x"], "dangerous-insecure-transport-protocol": true})", true},
  };
  for (const auto& c : cases) {
    auto read = updater::read_config(json::parse(c.text));
    EXPECT_EQ(read.has_value(), c.ok) << c.text;
    // EXPECT_EQ above does not stop the test, so error() is read only when there really is one.
    if (!c.ok && !read) {
      EXPECT_EQ(read.error().message, insecure) << c.text;
    }
  }
}
