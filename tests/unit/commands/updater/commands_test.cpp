// The `updater` command set's handlers, called as a page would call them, against the local
// update server on the fake platform. The running executable is a stand-in inside a
// temporary bundle, which `install` replaces.
#include "commands/updater/updater_set.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/resource_table.hpp"
#include "tests/unit/commands/test_app.hpp"
#include "tests/unit/updater/info_plist.hpp"
#include "tests/unit/updater/test_archive.hpp"
#include "tests/unit/updater/local_server.hpp"

namespace korvandel::commands::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace korvandel::updater::testing;
using korvandel::testing::error_of;
using korvandel::testing::invoke;
using korvandel::testing::json_of;
using test::archive_item;

// Follows an update through the resource ids that link its commands: `check` answers a rid,
// `download` turns it into the rid of the fetched bytes while reporting on a channel, and
// `install` needs both. A test starts its servers first and then calls `configure`, because the
// endpoint URL comes from the running server. The key material and archive in `peers` are shared
// by the suite, while the application state and bundle are new for each test. The outcome is read
// from the executable's contents: "old build" before an install, 100,000 `n` characters after one.
constexpr const char* on_event = "__CHANNEL__:7";

// One certificate, key and archive for the whole suite: they are slow to make.
struct peers {
  tls_identity identity;
  minisign_keys keys;
  // The initialisers below build on each other in declaration order: `archive_text` copies
  // `archive`, `signature` signs that text with `keys`, and `archive_file` lies inside `files`.
  // Reordering the members would read some of them before they are constructed.
  std::vector<std::uint8_t> archive = test::make_archive({
      {"Other.app", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents/Info.plist", archive_item::kind::file, test::info_plist_naming("korvandel"), 0644},
      {"Other.app/Contents/MacOS", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents/MacOS/korvandel", archive_item::kind::file, std::string(100'000, 'n'), 0755},
  });
  std::string archive_text{archive.begin(), archive.end()};
  std::string signature = keys.sign(archive_text);
  temp_dir files;
  fs::path archive_file = files / "app.tar.gz";
  // Runs after every member is initialised, so the file on disk holds the same bytes that were
  // signed.
  peers() { write_file(archive_file, archive_text); }
};

class UpdaterCommands : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test's fixture is constructed, which the
  // constructor relies on when it reads the certificate from `shared`.
  static void SetUpTestSuite() { shared = new peers(); }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  static peers* shared;

  std::shared_ptr<app::app_state> state = korvandel::testing::make_test_state();
  // A borrowed pointer: `state` owns the platform. The cast holds because `make_test_state`
  // creates a `fake_platform` when it is given no other.
  korvandel::testing::fake_platform* native = static_cast<korvandel::testing::fake_platform*>(state->native.get());
  app::app_handle app{state};
  temp_dir home;
  fs::path executable = home / "Korvandel.app" / "Contents" / "MacOS" / "korvandel";
  // Takes the path of the file to replace, so `executable` and `home` have to be declared above
  // it.
  app::command_set set = command_set({.executable_path = executable, .os_name = {}, .arch = {}});

  UpdaterCommands() {
    // Lower than the 1.2.0 that `manifest` offers, so the offer counts as an update.
    state->ctx.package.version = *semver::parse("1.1.1");
    // Makes the client accept the certificate that the TLS servers in these tests present.
    state->ctx.config.trusted_certificate_pem = read_file(shared->identity.certificate());
    fs::create_directories(executable.parent_path());
    write_file(executable, "old build");
    // Two parents up from `Contents/MacOS/korvandel` is `Contents`, where a bundle keeps its
    // Info.plist. It is made with the same name as the plist inside the archive.
    write_file(executable.parent_path().parent_path() / "Info.plist", test::info_plist_naming("korvandel"));
  }

  void configure(const https_server& server, bool insecure_transport = false) {
    // Replaces the whole plugin entry, so a second call points the next check at another server.
    // The command set already exists by then, so the tests count on its handlers seeing
    // configuration that is set later.
    state->ctx.config.plugins["updater"] = {{"endpoints", {server.url("/latest.json")}},
                                            {"pubkey", shared->keys.pubkey()},
                                            {"dangerousInsecureTransportProtocol", insecure_transport}};
  }

  static json manifest(const std::string& archive_url, const std::string& signature) {
    // The version carries a leading `v` on purpose: `check` is expected to answer plain "1.2.0"
    // while `rawJson` keeps the manifest as it was sent.
    return {{"version", "v1.2.0"},
            {"notes", "Fixes."},
            {"pub_date", "2024-05-01T12:00:00Z"},
            {"url", archive_url},
            {"signature", signature}};
  }

  static route latest(long status, const json& body = nullptr) {
    // A null body becomes an empty response, since dumping it would send the text `null` instead.
    return route{"/latest.json", status, {}, body.is_null() ? std::string() : body.dump(), {}};
  }

  // The rid of the update that a check finds.
  std::uint32_t checked_rid() {
    const auto answer = json_of(invoke(set, app, "check"));
    EXPECT_TRUE(answer.is_object()) << answer;
    // Falls back to 0 after the expectation above has recorded the failure, so the caller goes on
    // without reading a missing key.
    return answer.is_object() ? answer["rid"].get<std::uint32_t>() : 0;
  }

  // The messages sent on the `onEvent` channel so far, in order.
  [[nodiscard]] std::vector<json> channel_messages() const {
    std::vector<json> out;
    const std::string start = "JSON.parse('";
    for (const auto& [label, source] : native->scripts) {
      const auto at = source.find(start);
      // Skips scripts that are not messages for this channel. The 7 is the callback id at the end
      // of `on_event`, so the two must change together.
      if (at == std::string::npos || source.find("runCallback(7,") == std::string::npos) continue;
      const auto from = at + start.size();
      // Takes the text between `JSON.parse('` and the next `')`, so a message read this way must
      // not contain `')` itself.
      out.push_back(json::parse(source.substr(from, source.find("')", from) - from)));
    }
    return out;
  }
};

peers* UpdaterCommands::shared = nullptr;

TEST_F(UpdaterCommands, CheckAnswersNullOrTheUpdateKeptAsAResource) {
  {
    // A 204 answer means there is no update, which the page sees as null and not as an error.
    https_server server({latest(204)}, shared->identity);
    configure(server);
    EXPECT_EQ(json_of(invoke(set, app, "check")), json(nullptr));
  }
  {
    https_server server({latest(500)}, shared->identity);
    configure(server);
    EXPECT_EQ(error_of(invoke(set, app, "check")), "Could not fetch a valid release JSON from the remote");
  }
  // The archive URL cannot be reached, so this check passes only if checking leaves the archive
  // alone.
  const json offered = manifest(unreachable_url("/app.tar.gz"), shared->signature);
  https_server server({latest(200, offered)}, shared->identity);
  configure(server);
  const auto answer = json_of(invoke(set, app, "check", json{{"headers", {{"X-Channel", "beta"}}}}));
  ASSERT_TRUE(answer.is_object()) << answer;
  EXPECT_EQ(answer["currentVersion"], "1.1.1");
  EXPECT_EQ(answer["version"], "1.2.0");
  EXPECT_TRUE(answer["date"].is_string()) << answer;
  EXPECT_EQ(answer["body"], "Fixes.");
  EXPECT_EQ(answer["rawJson"], offered);
  // The header given by the page must reach the endpoint. The server's record is looked up by the
  // lower-case name.
  EXPECT_EQ(server.requests().back()["headers"].value("x-channel", ""), "beta");
  // The update stays with the page that asked, until it closes the resource.
  EXPECT_TRUE(state->resources.webview("main").get<app::resource>(answer["rid"].get<std::uint32_t>()));
}

TEST_F(UpdaterCommands, DownloadReportsOnTheChannelAndInstallPutsTheBytesInPlace) {
  struct delivery {
    const char* name;
    bool chunked;
  };
  for (const auto& d : {delivery{"Content-Length", false}, delivery{"chunked, no length", true}}) {
    SCOPED_TRACE(d.name);
    // Both deliveries share one fixture, so messages from the first would otherwise be read again
    // in the second.
    native->scripts.clear();
    // The previous pass ended with an install, so the old contents are put back before the check
    // that a download changes nothing.
    write_file(executable, "old build");
    route archive{"/app.tar.gz", 200, {}, "", shared->archive_file};
    archive.chunked = d.chunked;
    https_server archive_server({archive}, shared->identity);
    https_server server({latest(200, manifest(archive_server.url("/app.tar.gz"), shared->signature))},
                        shared->identity);
    configure(server);
    const auto update_rid = checked_rid();

    const auto bytes_rid = json_of(invoke(set, app, "download", json{{"rid", update_rid}, {"onEvent", on_event}}));
    ASSERT_TRUE(bytes_rid.is_number_unsigned()) << bytes_rid;
    EXPECT_EQ(read_file(executable), "old build");  // nothing is installed by a download

    const auto messages = channel_messages();
    // At least a Started, one Progress and a Finished message. The number of Progress messages is
    // left open because it depends on how the bytes arrive.
    ASSERT_GE(messages.size(), 3u);
    // A chunked response announces no length, so Started carries null there and the archive's size
    // otherwise.
    const json length = d.chunked ? json(nullptr) : json(shared->archive.size());
    EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", length}}}}));
    EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
    std::size_t received = 0;
    // Covers the messages strictly between the first and the last. Their chunk lengths must add up
    // to the whole archive, however it was split.
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
      ASSERT_EQ(messages[i]["event"], "Progress") << messages[i];
      received += messages[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, shared->archive.size());

    // Needs both ids: the update from `check` and the bytes from `download`.
    EXPECT_EQ(json_of(invoke(set, app, "install", json{{"updateRid", update_rid}, {"bytesRid", bytes_rid}})),
              json(nullptr));
    EXPECT_EQ(read_file(executable), std::string(100'000, 'n'));
  }
}

TEST_F(UpdaterCommands, DownloadAndInstallDoesBoth) {
  https_server archive_server({route{"/app.tar.gz", 200, {}, "", shared->archive_file}}, shared->identity);
  https_server server({latest(200, manifest(archive_server.url("/app.tar.gz"), shared->signature))}, shared->identity);
  configure(server);
  const auto rid = checked_rid();
  EXPECT_EQ(json_of(invoke(set, app, "download_and_install", json{{"rid", rid}, {"onEvent", on_event}})),
            json(nullptr));
  EXPECT_EQ(read_file(executable), std::string(100'000, 'n'));
  // The combined command must still report on the channel, although it answers null and not a rid
  // for the bytes.
  EXPECT_EQ(channel_messages().back(), (json{{"event", "Finished"}}));
}

// An archive offered over plain http is refused like a plain http endpoint would be, unless
// the configuration allows plain transport.
TEST_F(UpdaterCommands, AnArchiveOverPlainHttpNeedsTheInsecureTransportSetting) {
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    write_file(executable, "old build");
    // Started without an identity, so it serves plain http, while the manifest server below keeps
    // TLS. That leaves the archive's URL as the only insecure part.
    https_server archive_server({route{"/app.tar.gz", 200, {}, "", shared->archive_file}});
    https_server server({latest(200, manifest(archive_server.url("/app.tar.gz"), shared->signature))},
                        shared->identity);
    configure(server, allowed);
    const auto rid = checked_rid();
    const auto answer = invoke(set, app, "download_and_install", json{{"rid", rid}, {"onEvent", on_event}});
    if (allowed) {
      EXPECT_EQ(json_of(answer), json(nullptr));
      EXPECT_EQ(read_file(executable), std::string(100'000, 'n'));
    } else {
      EXPECT_EQ(error_of(answer), "The update download URL must use a secure protocol like `https`.");
      EXPECT_EQ(read_file(executable), "old build");
      // The refusal has to come before the download: no request may reach the archive server.
      EXPECT_TRUE(archive_server.requests().empty());
    }
  }
}

TEST_F(UpdaterCommands, RefusedRequestsInstallNothing) {
  https_server archive_server({route{"/app.tar.gz", 200, {}, "", shared->archive_file}}, shared->identity);
  // The signature is made with the right key but over other text, so the archive can be fetched
  // and only the verification fails.
  https_server server({latest(200, manifest(archive_server.url("/app.tar.gz"), shared->keys.sign("another archive")))},
                      shared->identity);
  configure(server);
  const auto rid = checked_rid();
  const std::string unknown = "The resource id 999 is invalid.";
  // The cases cover ids that name nothing, an id of the wrong kind, missing arguments and a bad
  // signature. Argument errors are compared by their start only, which leaves the wording after
  // the colon free.
  const struct {
    const char* command;
    json body;
    std::string error;  // the whole text, or its start when `prefix`
    bool prefix = false;
  } cases[] = {
      {"download", {{"rid", 999}, {"onEvent", on_event}}, unknown},
      {"download", {{"rid", rid}}, "invalid args `onEvent` for command `download`: ", true},
      {"download", {{"rid", rid}, {"onEvent", on_event}}, "The signature verification failed"},
      {"download_and_install", {{"rid", rid}, {"onEvent", on_event}}, "The signature verification failed"},
      {"install", {{"updateRid", rid}, {"bytesRid", 999}}, unknown},
      // An update is not bytes.
      {"install", {{"updateRid", rid}, {"bytesRid", rid}}, "The resource id " + std::to_string(rid) + " is invalid."},
      {"install", {{"updateRid", rid}}, "invalid args `bytesRid` for command `install`: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.body.dump());
    const auto error = error_of(invoke(set, app, c.command, c.body));
    if (c.prefix) {
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // One look after the loop is enough, since nothing puts the old contents back between the cases.
  EXPECT_EQ(read_file(executable), "old build");
}

}  // namespace
}  // namespace korvandel::commands::updater
