/*
 * Runs the release commands in their real order (pack, keygen, sign, write_manifest, verify) on
 * files in a temporary folder, and holds the manifests against the updater's own reading code. The
 * Release fixture leaves each test a signed archive and its key pair; the tests then build
 * requests from those paths. Refusal tests start from something valid and alter one aspect, so
 * that the expected error text identifies the check that caught it. The signing time is passed in,
 * which keeps the output the same on each run.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "release_fixture.hpp"
#include "support/base64.hpp"
#include "tests/unit/updater/test_archive.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/release_manifest.hpp"
#include "tools/release/secret_key_file.hpp"
#include "tools/release/signature_file.hpp"
#include "updater/check.hpp"
#include "updater/manifest.hpp"
#include "updater/updater.hpp"

namespace release = korvandel::release;
namespace updater = korvandel::updater;
namespace b64 = korvandel::base64;
using namespace release::testing;
using nlohmann::json;

namespace {

constexpr std::time_t november_2023 = 1700000000;  // 2023-11-14T22:13:20Z
const std::string archive_url = "https://updates.korvandel.example/Korvandel.app.tar.gz";

// A packed and signed release of the test bundle, with its key pair.
class Release : public ::testing::Test {
 protected:
  // The steps depend on each other: sign needs the archive from pack and the secret key from
  // keygen. A fatal failure here makes googletest skip the test body. no_password_expected turns a
  // password prompt into a test failure, so the key pair has to work without one.
  void SetUp() override {
    make_bundle(dir_ / "Korvandel.app");
    ASSERT_TRUE(release::pack({dir_ / "Korvandel.app", archive_, false}));
    ASSERT_TRUE(release::keygen({public_key_, secret_key_, true, false}, no_password_expected()));
    ASSERT_TRUE(release::sign({archive_, secret_key_, std::nullopt, std::nullopt, false}, no_password_expected(),
                              november_2023));
  }

  // A request that write_manifest accepts as it stands; tests change single fields of the returned
  // copy. Notes, date and the flat form are left at their defaults. The function hides the type of
  // the same name inside the class, hence the qualified release::manifest_request.
  [[nodiscard]] release::manifest_request manifest_request(const fs::path& output) const {
    release::manifest_request r;
    r.version = "1.2.0";
    r.url = archive_url;
    r.archive = archive_;
    r.signature = signature_;
    r.public_key = public_key_;
    r.output = output;
    return r;
  }

  // The updater's form of a signature of `file` with the release key, as a signer that names
  // no version makes it (minisign, or korvandel-release before it signed versions).
  [[nodiscard]] std::string signature_for(const fs::path& file) const {
    // The key is read anew on each call, so the file written by SetUp must still be in place.
    auto key = release::read_secret_key(secret_key_, no_password_expected());
    EXPECT_TRUE(key) << key.error().message;
    const std::string data = read_file(file);
    auto text = release::signature_file_text(
        *key, {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()},
        release::default_trusted_comment(file.filename().string(), november_2023));
    EXPECT_TRUE(text) << text.error().message;
    // Manifests carry the whole signature file text as base64, while the .sig file on disk holds
    // the plain text.
    return b64::encode(*text);
  }

  static json read_json(const fs::path& path) { return json::parse(read_file(path)); }

  // dir_ has to stay the first member: the paths below are initialized from it in the order of
  // declaration.
  temp_dir dir_;
  const fs::path archive_ = dir_ / "Korvandel.app.tar.gz";
  // The request given to sign does not contain this path; the tests rely on sign putting its
  // result beside the archive, with .sig added to the name.
  const fs::path signature_ = dir_ / "Korvandel.app.tar.gz.sig";
  const fs::path public_key_ = dir_ / "release.pub";
  const fs::path secret_key_ = dir_ / "release.key";
};

}  // namespace

TEST_F(Release, ManifestFormsAreTheOnesTheUpdaterReads) {
  const std::string signature = b64::encode(read_file(signature_));

  // Every optional field is set in this request. The leading v of the version is dropped in the
  // output, and the given date keeps its +02:00 offset instead of being turned into UTC.
  auto per_platform = manifest_request(dir_ / "latest.json");
  per_platform.version = "v1.2.0";
  per_platform.notes = "Fixes \u00e9t\u00e9";
  per_platform.date = "2024-05-01T12:00:00+02:00";
  auto written = release::write_manifest(per_platform, november_2023);
  ASSERT_TRUE(written) << written.error().message;
  const json platforms = read_json(dir_ / "latest.json");
  EXPECT_EQ(
      platforms,
      (json{{"version", "1.2.0"},
            {"notes", "Fixes \u00e9t\u00e9"},
            {"pub_date", "2024-05-01T12:00:00+02:00"},
            {"platforms", {{release::this_machine_target(), {{"url", archive_url}, {"signature", signature}}}}}}));

  // With no date given, the time argument is used, so 1700000000 becomes 2023-11-14T22:13:20Z.
  // Missing notes leave out the key altogether rather than writing an empty one.
  auto flat = manifest_request(dir_ / "flat.json");
  flat.flat = true;
  written = release::write_manifest(flat, november_2023);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(
      read_json(dir_ / "flat.json"),
      (json{
          {"version", "1.2.0"}, {"pub_date", "2023-11-14T22:13:20Z"}, {"url", archive_url}, {"signature", signature}}));

  // The updater of this machine finds the entry in both, with the signature as written.
  updater::updater this_machine;
  this_machine.os_name = updater::default_os_name();
  this_machine.arch = updater::default_arch();
  // The platform key in latest.json names no bundle type, so the entry must be found by the plain
  // target even though the updater has a type set.
  this_machine.bundle_type = "deb";
  for (const auto* name : {"latest.json", "flat.json"}) {
    auto manifest = updater::read_manifest(read_json(dir_ / name));
    ASSERT_TRUE(manifest) << manifest.error().message;
    auto entry = updater::select_platform(this_machine, *manifest);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->signature, signature);
    EXPECT_EQ(entry->url.href(), archive_url);
  }
}

TEST_F(Release, ManifestRefusesWhatTheUpdaterWouldNotTakeAndWritesNothing) {
  const fs::path other = dir_ / "other.bin";
  write_file(other, "another file");
  // The .sig file needs the plain text, so the base64 is taken off again. The result is a genuine
  // signature by the right key, only for another file.
  const auto other_signature = *b64::decode(signature_for(other));
  write_file(other.string() + ".sig", std::string(other_signature.begin(), other_signature.end()));
  struct case_ {
    const char* name;
    std::function<void(release::manifest_request&)> change;
    std::string error_part;
  };
  // A lower-case v is accepted, as the manifest test shows, but a capital V is not; 1.2 lacks its
  // third number. The 1.3.0 case has a well-formed version and a matching signature, and fails
  // only because that signature names 1.2.0.
  const std::vector<case_> cases = {
      {"version", [](auto& r) { r.version = "1.2"; }, "--version 1.2: "},
      {"capital V", [](auto& r) { r.version = "V1.2.0"; }, "--version V1.2.0: "},
      {"url", [](auto& r) { r.url = "no url"; }, "--url no url: "},
      {"date", [](auto& r) { r.date = "2024-05-01 12:00"; }, "--date 2024-05-01 12:00: "},
      {"another file's signature", [&other](auto& r) { r.signature = other.string() + ".sig"; },
       "The signature verification failed"},
      {"another version than the release's", [](auto& r) { r.version = "1.3.0"; },
       "the release is signed as version 1.2.0, not the announced 1.3.0"},
  };
  for (const auto& c : cases) {
    auto request = manifest_request(dir_ / "latest.json");
    c.change(request);
    auto refused = release::write_manifest(request, november_2023);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.error().message.find(c.error_part), std::string::npos) << refused.error().message;
    // The cases share one folder, so a manifest written by mistake would show up here at once.
    EXPECT_FALSE(fs::exists(dir_ / "latest.json")) << c.name;
  }
}

TEST_F(Release, VerifyRefusesWhatTheUpdaterWouldRefuse) {
  ASSERT_TRUE(release::write_manifest(manifest_request(dir_ / "latest.json"), november_2023));
  const json manifest = read_json(dir_ / "latest.json");
  const std::string key = release::this_machine_target();

  // Variants of the release, each a manifest, an archive and a public key.
  auto tampered = read_file(archive_);
  // Flips a single bit of the middle byte and keeps the length, so only a check of the content can
  // notice.
  tampered[tampered.size() / 2] ^= 0x20;
  write_file(dir_ / "tampered.tar.gz", tampered);

  // An unrelated key pair, which lets the wrong-key case fail on the key while archive and
  // manifest are intact.
  ASSERT_TRUE(release::keygen({dir_ / "other.pub", dir_ / "other.key", true, false}, no_password_expected()));

  write_file(dir_ / "other.bin", "another file");
  json foreign = manifest;
  foreign["platforms"][key]["signature"] = signature_for(dir_ / "other.bin");
  write_file(dir_ / "foreign.json", foreign.dump());

  json elsewhere = manifest;
  // Moves the entry to another platform key. The matching case expects no entry for this machine,
  // so it holds only where the tests do not run on darwin-aarch64 itself.
  elsewhere["platforms"] = {{"darwin-aarch64", manifest["platforms"][key]}};
  write_file(dir_ / "elsewhere.json", elsewhere.dump());

  json named_v = manifest;
  named_v["version"] = "V1.2.0";
  write_file(dir_ / "capital.json", named_v.dump());

  // The release announced as a newer version, with the signature the tool made (it names
  // 1.2.0) and with one that names no version; and the latter as what it is.
  json newer = manifest;
  newer["version"] = "1.3.0";
  write_file(dir_ / "newer.json", newer.dump());
  json unversioned = manifest;
  unversioned["platforms"][key]["signature"] = signature_for(archive_);
  write_file(dir_ / "unversioned.json", unversioned.dump());
  // The same object is written twice: first announcing 1.2.0, which verifies, and now 1.3.0. As
  // the signature names no version, only the one inside the bundle can expose the second.
  unversioned["version"] = "1.3.0";
  write_file(dir_ / "unversioned-newer.json", unversioned.dump());

  // A signed archive whose content is not a bundle the updater could start.
  const auto not_a_bundle = korvandel::test::make_archive(
      {{"Korvandel.app", korvandel::test::archive_item::kind::directory, "", 0755},
       {"Korvandel.app/readme.txt", korvandel::test::archive_item::kind::file, "no bundle\n", 0644}});
  write_file(dir_ / "not-a-bundle.tar.gz", std::string(not_a_bundle.begin(), not_a_bundle.end()));
  // The signature is valid for this archive, so verification gets past it and has to fail on the
  // content.
  json loose = manifest;
  loose["platforms"][key]["signature"] = signature_for(dir_ / "not-a-bundle.tar.gz");
  write_file(dir_ / "loose.json", loose.dump());

  struct case_ {
    const char* name;
    release::verify_request request;
    std::string error_part;  // empty: verifies
  };
  // Without a target, verify looks for this machine's entry, trying the key with -app and then the
  // plain key; with one, it looks for that platform, as the two error texts below show.
  const auto request = [this](const char* manifest_name, const fs::path& archive, const fs::path& public_key,
                              std::optional<std::string> target = std::nullopt) {
    return release::verify_request{dir_ / manifest_name, archive, public_key, std::move(target)};
  };
  const std::vector<case_> cases = {
      {"the release", request("latest.json", archive_, public_key_), ""},
      {"its own target", request("latest.json", archive_, public_key_, key), ""},
      {"tampered archive", request("latest.json", dir_ / "tampered.tar.gz", public_key_),
       "The signature verification failed"},
      {"wrong key", request("latest.json", archive_, dir_ / "other.pub"),
       "The signature was created with a different key than the one provided"},
      {"signature of another file", request("foreign.json", archive_, public_key_),
       "The signature verification failed"},
      {"no entry for this machine", request("elsewhere.json", archive_, public_key_),
       "None of the fallback platforms `[\"" + key + "-app\", \"" + key + "\"]` were found"},
      {"no entry for the target", request("latest.json", archive_, public_key_, "darwin-aarch64"),
       "the platform `darwin-aarch64` was not found in the response `platforms` object"},
      {"version the updater does not read", request("capital.json", archive_, public_key_),
       "is not a manifest the updater reads"},
      {"archive without a bundle", request("loose.json", dir_ / "not-a-bundle.tar.gz", public_key_),
       "does not hold a bundle the updater can install"},
      {"signed as another version than announced", request("newer.json", archive_, public_key_),
       "newer.json: the release is signed as version 1.2.0, not the announced 1.3.0"},
      {"signed without a version", request("unversioned.json", archive_, public_key_), ""},
      {"signed without a version, its bundle another than announced",
       request("unversioned-newer.json", archive_, public_key_),
       "Korvandel.app.tar.gz: the update archive holds version 1.2.0, not the announced 1.3.0"},
  };
  for (const auto& c : cases) {
    auto verified = release::verify(c.request);
    if (c.error_part.empty()) {
      EXPECT_TRUE(verified) << c.name << ": " << verified.error().message;
    } else {
      ASSERT_FALSE(verified) << c.name;
      // A part of the message is enough, since the full text may also hold paths of the temporary
      // folder.
      EXPECT_NE(verified.error().message.find(c.error_part), std::string::npos)
          << c.name << ": " << verified.error().message;
    }
  }

  // The public key may be given in the build's form too: the base64 of the key file.
  write_file(dir_ / "release.pub.b64", b64::encode(read_file(public_key_)) + "\n");
  // The file ends in a newline after the base64, which the key reader has to tolerate.
  auto verified = release::verify(request("latest.json", archive_, dir_ / "release.pub.b64"));
  EXPECT_TRUE(verified) << verified.error().message;
}
