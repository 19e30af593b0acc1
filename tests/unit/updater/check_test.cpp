/*
 * Runs the update check against HTTPS servers on the local machine and looks at the offered
 * update, the error or the requests the servers saw. Endpoints are asked in order: no content ends
 * the check without an update, a failed status, failed connection or invalid manifest moves on to
 * the next one, and an unreadable body ends it with an error. A check's result has two levels, an
 * outer one that is false on failure and an inner one that is empty when there is no update. The
 * fixture's options fix the platform and trust the certificate that its servers present.
 */
#include "updater/check.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "local_server.hpp"

namespace updater = korvandel::updater;
using nlohmann::json;
using updater::testing::https_server;
using updater::testing::route;
using updater::testing::tls_identity;
using updater::testing::unreachable_url;

namespace {

json platform_manifest(const std::string& version, const std::vector<std::string>& keys) {
  json platforms = json::object();
  for (const auto& key : keys) platforms[key] = {{"url", "https://dl.example/" + key + ".tar.gz"}, {"signature", key}};
  return {{"version", version}, {"platforms", platforms}};
}

// The form without a `platforms` object: one address and signature for whoever asks.
json flat_manifest(const std::string& version) {
  return {{"version", version}, {"url", "https://dl.example/flat.tar.gz"}, {"signature", "flat"}};
}

route json_route(std::string target, const json& body, long status = 200) {
  route r;
  r.target = std::move(target);
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = body.dump();
  return r;
}

// An answer without a body; tests add a body, headers or faults to the returned route as they
// need.
route status_route(std::string target, long status) {
  route r;
  r.target = std::move(target);
  r.status = status;
  return r;
}

class Check : public ::testing::Test {
 protected:
  // Operating system and architecture are set by hand, so platform keys and addresses come out the
  // same on whatever machine runs the tests. Tests change the returned options before building.
  updater::updater_options options(const std::vector<std::string>& endpoints, const std::string& version = "0.1.1") {
    updater::updater_options o;
    for (const auto& e : endpoints) o.configuration.endpoints.push_back(*korvandel::url::parse(e));
    o.configuration.pubkey = "key";
    o.current_version = *korvandel::semver::parse(version);
    o.os_name = "darwin";
    o.arch = "aarch64";
    o.trusted_certificate = identity.certificate();
    o.executable_path = "/Applications/Korvandel.app/Contents/MacOS/korvandel";
    return o;
  }
  updater::updater make(const std::vector<std::string>& endpoints, const std::string& version = "0.1.1") {
    // Expects options that build; a test of a failing setting goes through `options` and looks at
    // the check's result.
    return *updater::build_updater(options(endpoints, version));
  }

  // googletest makes a new fixture object for each test, so the certificate is shared by the
  // servers and options of one test and not between tests.
  tls_identity identity;
};

}  // namespace

TEST(CheckUrl, VersionEncodingAndPlaceholders) {
  EXPECT_EQ(updater::encode_version("1.0.0+build.5"), "1.0.0%2Bbuild.5");
  EXPECT_EQ(updater::encode_version("1.0.0-rc.1"), "1.0.0-rc.1");
  // The length of 10 is given explicitly. Control bytes and bytes from 0x7F up are escaped, while
  // percent, space, slash, question mark and hash pass unchanged.
  EXPECT_EQ(updater::encode_version(std::string("a\x1f\x7f\x80\xff% /?#", 10)), "a%1F%7F%80%FF% /?#");
  // Braces count in plain and in percent-encoded form, since parsing a URL encodes them in its
  // path. The version goes in as it stands, already encoded, and names are case-sensitive:
  // {{ARCH}} is left alone.
  EXPECT_EQ(updater::substitute_placeholders(
                "https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/{{current_version}}?b={{bundle_type}}&t={{target}}"
                "&v=%7B%7Bcurrent_version%7D%7D&x=%7B%7Bbundle_type%7D%7D&a={{arch}}&{{ARCH}}",
                "1.0.0%2B5", "darwin", "aarch64", "app"),
            "https://h/darwin/aarch64/1.0.0%2B5?b=app&t=darwin&v=1.0.0%2B5&x=app&a=aarch64&{{ARCH}}");
}

TEST_F(Check, RequestsTheTemplatedUrlWithTheUpdatersHeaders) {
  // Routes are matched by path alone; the query the template adds shows up in the recorded
  // requests.
  https_server server(
      {status_route("/u/darwin/aarch64/0.1.1", 204), status_route("/u/beta/aarch64/1.0.0%2Bbuild.5", 204)}, identity);
  const auto endpoint = server.url("/u/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}");
  auto first = updater::check(make({endpoint}));
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_FALSE(*first);

  auto o = options({endpoint}, "1.0.0+build.5");
  // A configured target replaces the operating system in the address, while the architecture stays
  // aarch64.
  o.target = "beta";
  // Header names compare without regard to case, so the lower-case accept takes the place of the
  // default application/json.
  o.headers = {{"accept", "text/plain"}, {"X-Channel", "nightly"}};
  auto second = updater::check(*updater::build_updater(o));
  ASSERT_TRUE(second) << second.error().message;

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["target"], "/u/darwin/aarch64/0.1.1?b=app");
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "orbel-plugin-updater/2.10.1");
  // The plus sign is encoded once, as %2B; encoding the finished address again would have given
  // %252B.
  EXPECT_EQ(requests[1]["target"], "/u/beta/aarch64/1.0.0%2Bbuild.5?b=app");
  EXPECT_EQ(requests[1]["headers"]["accept"], "text/plain");
  EXPECT_EQ(requests[1]["headers"]["x-channel"], "nightly");
}

// The 204 is an answer, so the connection error remembered from the first endpoint is dropped and
// not reported.
TEST_F(Check, NoContentAfterAnUnreachableEndpointMeansNoUpdate) {
  https_server server({status_route("/none", 204)}, identity);
  std::vector<std::pair<updater::log_level, std::string>> records;
  auto o = options({unreachable_url("/latest.json"), server.url("/none")});
  // The callback keeps a reference to `records`, which is declared first and outlives the check.
  o.log = [&records](updater::log_level level, std::string_view text) { records.emplace_back(level, text); };
  auto checked = updater::check(*updater::build_updater(o));
  ASSERT_TRUE(checked) << checked.error().message;
  EXPECT_FALSE(*checked);

  // Two records for each endpoint, in the order they were asked: the request, then its outcome.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].second, "checking for updates https://127.0.0.1:1/latest.json");
  EXPECT_EQ(records[1].first, updater::log_level::error);
  EXPECT_TRUE(records[1].second.starts_with("failed to check for updates: ")) << records[1].second;
  EXPECT_EQ(records[2].second, "checking for updates " + server.url("/none"));
  EXPECT_EQ(records[3].second, "update endpoint returned 204 No Content");
}

TEST_F(Check, FailedStatusMovesOnToTheNextEndpoint) {
  // The leading v of the version is stripped in the update record but stays in `raw_json`, which
  // must equal this object.
  const json manifest = {
      {"version", "v2.0.0"},
      {"notes", "Better"},
      {"pub_date", "2026-03-01T12:00:00Z"},
      {"platforms", {{"darwin-aarch64", {{"url", "https://dl.example/a.tar.gz"}, {"signature", "c2ln"}}}}}};
  https_server server({status_route("/broken", 500), json_route("/latest.json", manifest)}, identity);
  auto checked = updater::check(make({server.url("/broken"), server.url("/latest.json")}, "1.9.9"));
  ASSERT_TRUE(checked) << checked.error().message;
  ASSERT_TRUE(*checked);
  // Refers into `checked`, which has to stay alive and unchanged for the comparisons below.
  const auto& record = **checked;
  EXPECT_EQ(record.version, "2.0.0");
  EXPECT_EQ(record.current_version, "1.9.9");
  EXPECT_EQ(record.notes, "Better");
  ASSERT_TRUE(record.date);
  EXPECT_EQ(record.date->to_string(), "2026-03-01T12:00:00Z");
  // The target is the operating system's name, not the key darwin-aarch64 under which the entry
  // was found.
  EXPECT_EQ(record.target, "darwin");
  EXPECT_EQ(record.download_url.href(), "https://dl.example/a.tar.gz");
  EXPECT_EQ(record.signature, "c2ln");
  EXPECT_EQ(record.raw_json, manifest);
  EXPECT_EQ(record.pubkey, "key");
  // Derived from the executable's path by dropping /Contents/MacOS/korvandel; neither path has to
  // exist for a check.
  EXPECT_EQ(record.bundle_path, "/Applications/Korvandel.app");
  EXPECT_FALSE(record.timeout);
  EXPECT_EQ(record.network.trusted_certificate, identity.certificate());
}

TEST_F(Check, LastRememberedErrorWins) {
  https_server server(
      {json_route("/invalid", {{"url", "https://dl.example/a"}}), status_route("/missing", 404),
       json_route(
           "/bad-date",
           {{"version", "2.0.0"}, {"pub_date", "yesterday"}, {"url", "https://dl.example/a"}, {"signature", "s"}})},
      identity);
  // An invalid manifest, then an unreachable endpoint: the send error is the last one.
  auto sent = updater::check(make({server.url("/invalid"), unreachable_url()}));
  ASSERT_FALSE(sent);
  // Nothing listens on port 1, so the connection is refused, and the client's message names host
  // and port.
  EXPECT_NE(sent.error().message.find("127.0.0.1 port 1"), std::string::npos) << sent.error().message;

  // An unreachable endpoint, then an invalid manifest, then a failed status: the
  // manifest's error stays.
  auto invalid = updater::check(make({unreachable_url(), server.url("/invalid"), server.url("/missing")}));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, "missing field `version`");

  auto bad_date = updater::check(make({server.url("/bad-date")}));
  ASSERT_FALSE(bad_date);
  EXPECT_TRUE(bad_date.error().message.starts_with("invalid value for `pub_date`: ")) << bad_date.error().message;

  // Failed statuses leave no error of their own to remember, so with nothing but those the general
  // message is the result.
  auto statuses = updater::check(make({server.url("/missing"), server.url("/elsewhere")}));
  ASSERT_FALSE(statuses);
  EXPECT_EQ(statuses.error().message, "Could not fetch a valid release JSON from the remote");
}

// A date without a time is no valid `pub_date`. The body is still JSON, so this counts as an
// invalid manifest, which the next endpoint may make good.
TEST_F(Check, BadPubDateMovesOnToTheNextEndpoint) {
  https_server server(
      {json_route(
           "/bad-date",
           {{"version", "2.0.0"}, {"pub_date", "2026-03-01"}, {"url", "https://dl.example/a"}, {"signature", "s"}}),
       json_route("/good", flat_manifest("2.0.0"))},
      identity);
  auto checked = updater::check(make({server.url("/bad-date"), server.url("/good")}));
  ASSERT_TRUE(checked) << checked.error().message;
  ASSERT_TRUE(*checked);
  EXPECT_EQ((*checked)->download_url.href(), "https://dl.example/flat.tar.gz");
}

// A body that cannot be a manifest ends the check: cut short, not JSON, nested without end
// (which once overflowed the stack writing it to the log), or larger than a manifest can be,
// whether announced by its Content-Length or found as the chunks arrive.
TEST_F(Check, UnreadableOrNonJsonBodyEndsTheCheckAtOnce) {
  route truncated = json_route("/truncated", flat_manifest("2.0.0"));
  truncated.truncate = true;
  route garbage = status_route("/garbage", 200);
  garbage.body = "{not json";
  route deep = status_route("/deep", 200);
  // Balanced brackets are correct JSON, so the nesting limit is what has to refuse this, not a
  // syntax error.
  deep.body = std::string(100'000, '[') + std::string(100'000, ']');
  route announced = status_route("/announced", 200);
  // With its quotes the body is a valid JSON string two bytes over the limit, so its size is the
  // one thing wrong with it.
  announced.body = "\"" + std::string(updater::max_response_size, 'x') + "\"";
  // The same body without an announced length. In chunks of 65536 bytes, 64 of them make exactly
  // 4194304, and the two bytes after that cross the limit.
  route chunked = announced;
  chunked.target = "/chunked";
  chunked.chunked = true;
  chunked.chunk_size = 1 << 16;
  https_server server({truncated, garbage, deep, announced, chunked, json_route("/good", flat_manifest("2.0.0"))},
                      identity);
  const std::string too_large = "the update response is larger than 4194304 bytes";
  struct {
    const char* first;
    std::string error;  // empty: any
  } cases[] = {
      {"/truncated", ""},
      {"/garbage", ""},
      {"/deep", "the update response nests deeper than 64 levels"},
      {"/announced", too_large},
      {"/chunked", too_large},
  };
  for (const auto& c : cases) {
    auto checked = updater::check(make({server.url(c.first), server.url("/good")}));
    ASSERT_FALSE(checked) << c.first;
    if (c.error.empty()) {
      EXPECT_FALSE(checked.error().message.empty());
    } else {
      EXPECT_EQ(checked.error().message, c.error) << c.first;
    }
  }
  // Looks at the requests of all five cases together: had one of them moved on, the second
  // endpoint would show up here.
  for (const auto& request : server.requests()) EXPECT_NE(request["target"], "/good");
}

TEST_F(Check, OffersOnlyNewerVersions) {
  // Any number of leading v is stripped, but not a capital V. Build metadata takes part in the
  // order: 1.0.0+1 is newer than 1.0.0, and 1.0.0+4 older than 1.0.0+5. Numeric parts compare as
  // numbers, so alpha.10 follows alpha.2, which a comparison of text would reverse.
  struct {
    const char* running;
    const char* offered;
    const char* update;  // "": no update; nullptr: the check fails
  } cases[] = {
      {"1.9.9", "v2.0.0", "2.0.0"},    {"1.9.9", "vv2.0.0", "2.0.0"},
      {"1.9.9", "V2.0.0", nullptr},    {"1.0.0", "1.0.0", ""},
      {"1.0.0+5", "1.0.0+4", ""},      {"1.0.0+5", "1.0.0+5", ""},
      {"1.0.0", "1.0.0+1", "1.0.0+1"}, {"1.0.0-beta", "1.0.0", "1.0.0"},
      {"2.0.0", "1.9.9", ""},          {"1.0.0-alpha.2", "1.0.0-alpha.10", "1.0.0-alpha.10"},
  };
  std::vector<route> routes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The path uses the index, which keeps the plus signs of versions out of the addresses.
    routes.push_back(json_route("/case/" + std::to_string(i), flat_manifest(cases[i].offered)));
  }
  https_server server(routes, identity);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto checked = updater::check(make({server.url("/case/" + std::to_string(i))}, c.running));
    if (!c.update) {
      EXPECT_FALSE(checked) << c.running << " / " << c.offered;
      continue;
    }
    ASSERT_TRUE(checked) << c.running << " / " << c.offered << ": " << checked.error().message;
    // No update is turned into an empty string, so it compares equal to the "" of the table.
    EXPECT_EQ(*checked ? (*checked)->version : std::string(), c.update) << c.running << " / " << c.offered;
  }
}

TEST_F(Check, PlatformSelection) {
  json both = platform_manifest("2.0.0", {"darwin-aarch64-app", "darwin-aarch64"});
  // With the flat fields added, this manifest shows the order of choice: the key ending in -app,
  // then the one without it. A `platforms` object rules out the flat fields, as the
  // darwin-aarch64-APP case fails despite them.
  both["url"] = "https://dl.example/flat.tar.gz";
  both["signature"] = "flat";
  https_server server(
      {json_route("/both", both), json_route("/short", platform_manifest("2.0.0", {"darwin-aarch64"})),
       json_route("/intel", platform_manifest("0.0.1", {"darwin-x86_64"})),
       json_route("/custom", platform_manifest("2.0.0", {"custom"})), json_route("/flat", flat_manifest("2.0.0"))},
      identity);
  // An override is looked up exactly as written, with no fallback keys and with regard to case. A
  // flat manifest has no keys and serves an override too.
  struct {
    const char* target;
    std::optional<std::string> override_target;
    const char* url;  // nullptr: the check fails with `error`
    const char* error;
  } cases[] = {
      {"/both", {}, "https://dl.example/darwin-aarch64-app.tar.gz", nullptr},
      {"/short", {}, "https://dl.example/darwin-aarch64.tar.gz", nullptr},
      {"/flat", {}, "https://dl.example/flat.tar.gz", nullptr},
      {"/custom", "custom", "https://dl.example/custom.tar.gz", nullptr},
      {"/flat", "custom", "https://dl.example/flat.tar.gz", nullptr},
      // Not newer, and still no entry for this platform: the check fails.
      {"/intel",
       {},
       nullptr,
       "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in the response "
       "`platforms` object"},
      {"/both", "darwin-aarch64-APP", nullptr,
       "the platform `darwin-aarch64-APP` was not found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    auto o = options({server.url(c.target)});
    o.target = c.override_target;
    auto checked = updater::check(*updater::build_updater(o));
    if (c.url) {
      // The `&&` keeps the inner value from being read when the check failed; the message then
      // tells failure from no update.
      ASSERT_TRUE(checked && *checked) << c.target << ": " << (checked ? "no update" : checked.error().message);
      EXPECT_EQ((*checked)->download_url.href(), c.url) << c.target;
      EXPECT_EQ((*checked)->target, c.override_target.value_or("darwin"));
    } else {
      ASSERT_FALSE(checked) << c.target;
      EXPECT_EQ(checked.error().message, c.error);
    }
  }
}

TEST_F(Check, ServerCertificateAndHostNameAreAlwaysVerified) {
  tls_identity other_name("DNS:updates.korvandel.invalid");
  https_server misnamed({json_route("/latest.json", flat_manifest("2.0.0"))}, other_name);
  https_server good({json_route("/latest.json", flat_manifest("2.0.0"))}, identity);

  // The extra certificate is that of `identity`: `good` verifies, a server with another
  // certificate does not, whatever the configuration's flags say.
  auto o = options({misnamed.url("/latest.json")});
  // Both flags are set and the check still has to fail, so they have no effect on verification.
  o.configuration.dangerous_accept_invalid_certs = true;
  o.configuration.dangerous_accept_invalid_hostnames = true;
  EXPECT_FALSE(updater::check(*updater::build_updater(o)));

  o.trusted_certificate = other_name.certificate();  // trusted, but named for another host
  EXPECT_FALSE(updater::check(*updater::build_updater(o)));

  // The same server as in the last check of this test, without the extra certificate: being
  // correctly named is not enough.
  auto without_extra = options({good.url("/latest.json")});
  without_extra.trusted_certificate.clear();  // the system store alone does not know it
  EXPECT_FALSE(updater::check(*updater::build_updater(without_extra)));

  auto missing_file = options({good.url("/latest.json")});
  // A certificate file that cannot be read fails the check; it does not fall back to the system
  // store.
  missing_file.trusted_certificate = "/nonexistent/cert.pem";
  EXPECT_FALSE(updater::check(*updater::build_updater(missing_file)));

  // The counterpart to the refusals: with the fixture's certificate the same server is accepted,
  // so they came from the trust settings.
  EXPECT_TRUE(updater::check(make({good.url("/latest.json")})));
}

TEST_F(Check, TimeoutIsASendError) {
  route slow = json_route("/slow", flat_manifest("2.0.0"));
  slow.delay = 30;  // the server is stopped long before
  https_server server({slow, json_route("/fast", flat_manifest("3.0.0"))}, identity);
  auto o = options({server.url("/slow"), server.url("/fast")});
  // The limit applies to one request at a time. Were it shared by the whole check, the first
  // endpoint would use it up and leave nothing for the second.
  o.timeout = std::chrono::milliseconds(1500);
  auto checked = updater::check(*updater::build_updater(o));
  ASSERT_TRUE(checked && *checked) << (checked ? "no update" : checked.error().message);
  EXPECT_EQ((*checked)->version, "3.0.0");
}

TEST_F(Check, ProxyRules) {
  https_server server({json_route("/latest.json", flat_manifest("2.0.0"))}, identity);
  const auto endpoint = server.url("/latest.json");
  // Nothing listens on port 1, so a check that goes through this proxy fails and one that succeeds
  // must have connected directly.
  ASSERT_EQ(setenv("https_proxy", "http://127.0.0.1:1", 1), 0);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");

  EXPECT_FALSE(updater::check(make({endpoint}))) << "the environment's proxy is the default";

  auto direct = options({endpoint});
  // Wins over both the proxy in the environment and the one configured on the next line.
  direct.no_proxy = true;
  direct.proxy = *korvandel::url::parse("http://127.0.0.1:1");
  EXPECT_TRUE(updater::check(*updater::build_updater(direct)));
  // The environment belongs to the whole process; a proxy left set would reach the checks and
  // tests that follow.
  unsetenv("https_proxy");

  auto proxied = options({endpoint});
  proxied.proxy = *korvandel::url::parse("http://127.0.0.1:1");
  ASSERT_EQ(setenv("no_proxy", "127.0.0.1", 1), 0);  // does not exempt from a configured proxy
  EXPECT_FALSE(updater::check(*updater::build_updater(proxied)));
  unsetenv("no_proxy");

  // A proxy the client cannot use ends the check before any endpoint is asked.
  auto unusable = options({endpoint, endpoint});
  // The address parses, so building succeeds, and the scheme is turned down when the check starts.
  unusable.proxy = *korvandel::url::parse("ftp://127.0.0.1:21");
  auto checked = updater::check(*updater::build_updater(unusable));
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().message.find("proxy"), std::string::npos) << checked.error().message;
  // The one request is that of the direct check; the others ended at the proxy or before it.
  EXPECT_TRUE(server.requests().size() == 1u);
}

TEST_F(Check, RedirectsStayOnHttps) {
  // Has to run before the redirecting server, whose Location headers contain its address and port.
  https_server server({json_route("/latest.json", flat_manifest("2.0.0"))}, identity);
  route moved = status_route("/moved", 302);
  moved.headers = {{"Location", server.url("/latest.json")}};
  route downgraded = status_route("/downgraded", 302);
  // The same host, port and path with http, so the scheme is the difference that matters.
  downgraded.headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json"}};
  https_server redirecting({moved, downgraded}, identity);

  auto followed = updater::check(make({redirecting.url("/moved")}));
  ASSERT_TRUE(followed && *followed) << (followed ? "no update" : followed.error().message);
  // The version comes from the first server's manifest, which shows that the redirect was followed
  // to its end.
  EXPECT_EQ((*followed)->version, "2.0.0");

  auto refused = updater::check(make({redirecting.url("/downgraded")}));
  ASSERT_FALSE(refused);
  // The redirect is not followed: the endpoint answered with a status outside 2xx.
  EXPECT_EQ(refused.error().message, "Could not fetch a valid release JSON from the remote");
}
