/*
 * Checks the signature files the release tool makes, from their byte layout up to signing a packed
 * bundle. Signatures go through two independent verifiers, the updater's own code and the minisign
 * program, and keys from either side are used to sign. The later tests pack a bundle first,
 * because signing reads the version out of the archive and adds it to the trusted comment. A fixed
 * signing time keeps the expected comments constant.
 */
#include "tools/release/signature_file.hpp"

#include <gtest/gtest.h>

#include "release_fixture.hpp"
#include "support/base64.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/secret_key_file.hpp"
#include "updater/verify.hpp"

namespace release = korvandel::release;
namespace updater = korvandel::updater;
namespace b64 = korvandel::base64;
using namespace release::testing;

namespace {

// Password-hash limits of about 1 MiB, so that encrypting the test keys takes little time: 2^20 /
// (128 * 8) gives N = 1024.
constexpr release::kdf_limits cheap{32768, 1 << 20};

// The span does not own the text. A temporary such as the result of `read_file` may be passed only
// within the same full expression, where it lives until the call ends.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A newline at the very end adds no empty last line, so a signature file counts as four lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The updater takes its public key as base64 of the whole public-key file, comment line included,
// so the key line ends up encoded twice.
std::string pubkey_of(const release::signing_key& key) {
  return b64::encode(release::public_key_file_text(key.public_half()));
}

// The caller judges by the exit status, 0 meaning verified; the standard output carries the
// trusted comment.
outcome minisign_verifies(const fs::path& file, const fs::path& signature, const fs::path& public_key) {
  return run_program({"minisign", "-V", "-p", public_key.string(), "-m", file.string(), "-x", signature.string()});
}

}  // namespace

TEST(Signature, IsThePrehashedFormTheUpdaterVerifies) {
  const auto key = *release::generate_signing_key();
  const std::string data = "release archive\n";
  const std::string comment = "timestamp:1700000000\tfile:Korvandel.app.tar.gz\thashed";
  const auto text = *release::signature_file_text(key, bytes_of(data), comment);

  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 4u);
  // The line decodes to 2 bytes of algorithm, 8 of key id and 64 of signature, 74 in all. "ED"
  // marks the form that signs a BLAKE2b hash of the data, where "Ed" would sign the data itself.
  const auto signature_line = *b64::decode(lines[1]);
  ASSERT_EQ(signature_line.size(), 74u);
  EXPECT_EQ(std::string(signature_line.begin(), signature_line.begin() + 2), "ED");
  EXPECT_TRUE(std::equal(key.id.begin(), key.id.end(), signature_line.begin() + 2));
  EXPECT_EQ(lines[2], "trusted comment: " + comment);

  EXPECT_TRUE(updater::verify_signature(bytes_of(data), b64::encode(text), pubkey_of(key)));
  struct refusal {
    const char* name;
    std::string data;
    std::string signature;
    std::string pubkey;
    std::string error;
  };
  auto edited_comment = text;
  // The replacement has the same length and leaves the data's signature intact. What fails is the
  // fourth line, a second signature that covers the first one together with the trusted comment.
  edited_comment.replace(edited_comment.find("1700000000"), 10, "1700000001");
  // Another key also has another id, and a mismatch of ids gets its own message instead of the
  // general failure.
  const auto other = *release::generate_signing_key();
  for (const auto& r : std::vector<refusal>{
           {"other data", data + "!", text, pubkey_of(key), "The signature verification failed"},
           {"edited trusted comment", data, edited_comment, pubkey_of(key), "The signature verification failed"},
           {"other key", data, text, pubkey_of(other),
            "The signature was created with a different key than the one provided"}}) {
    auto verified = updater::verify_signature(bytes_of(r.data), b64::encode(r.signature), r.pubkey);
    ASSERT_FALSE(verified) << r.name;
    EXPECT_EQ(verified.error().message, r.error) << r.name;
  }

  // The file is read line by line, so a line break in the comment would push its rest into the
  // place of the signature that follows.
  for (const std::string bad : {"two\nlines", "carriage\rreturn"}) {
    auto refused = release::signature_file_text(key, bytes_of(data), bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the trusted comment must be a single line");
  }
  EXPECT_EQ(release::default_trusted_comment("Korvandel.app.tar.gz", 1700000000), comment);
}

// Keys made here sign for minisign, keys made by minisign sign here, with and without a
// password, and each side verifies the other's signatures.
TEST(Signature, InteroperatesWithMinisignBothWays) {
  temp_dir dir;
  const fs::path data = dir / "Korvandel.app.tar.gz";
  make_bundle(dir / "Korvandel.app");
  ASSERT_TRUE(release::pack({dir / "Korvandel.app", data, false}));
  const std::string password = "s3cret pass";

  for (const bool encrypted : {false, true}) {
    const std::string tag = encrypted ? "encrypted" : "plain";
    SCOPED_TRACE(tag);
    fixed_password given{password};
    // The unencrypted round uses the source that fails the test when asked, so neither keygen nor
    // sign may want a password there.
    const auto source = encrypted ? given.source() : no_password_expected();

    // Our key pair; minisign signs with our secret key (reading the password on its
    // standard input) and we verify; we sign and minisign verifies.
    const release::keygen_request ours{dir / (tag + ".pub"), dir / (tag + ".key"), !encrypted, false};
    auto made = release::keygen(ours, source, cheap);
    ASSERT_TRUE(made) << made.error().message;
    const fs::path their_signature = dir / (tag + "-by-minisign.sig");
    // The program has no terminal, so the password comes as one line on its standard input; the
    // unencrypted key gets empty input.
    const auto signed_by_minisign = run_program(
        {"minisign", "-S", "-s", ours.secret_key.string(), "-m", data.string(), "-x", their_signature.string()}, {},
        encrypted ? password + "\n" : "");
    ASSERT_EQ(signed_by_minisign.status, 0) << signed_by_minisign.err;
    EXPECT_TRUE(updater::verify_signature(bytes_of(read_file(data)), b64::encode(read_file(their_signature)),
                                          b64::encode(read_file(ours.public_key))));

    const fs::path our_signature = dir / (tag + "-by-us.sig");
    // With no comment given, the default one is built from the time passed here and the file name,
    // and the version follows it.
    auto signed_here = release::sign({data, ours.secret_key, std::nullopt, our_signature, false}, source, 1700000000);
    ASSERT_TRUE(signed_here) << signed_here.error().message;
    const auto verified = minisign_verifies(data, our_signature, ours.public_key);
    EXPECT_EQ(verified.status, 0) << verified.err;
    // The newline in the expected text shows that nothing comes after the version.
    EXPECT_NE(verified.out.find("timestamp:1700000000\tfile:Korvandel.app.tar.gz\thashed\tversion:1.2.0\n"),
              std::string::npos)
        << verified.out;
  }

  // minisign's own keys, made with its default (expensive) password hash for the encrypted one.
  for (const bool encrypted : {false, true}) {
    const fs::path folder = dir / (encrypted ? "minisign-encrypted" : "minisign-plain");
    fs::create_directory(folder);
    const auto pair = minisign_keygen(folder, encrypted ? std::optional(password) : std::nullopt);
    fixed_password given{password};
    const fs::path signature = folder / "by-us.sig";
    // A comment of the caller's own replaces the timestamp, file and hashed fields, but the
    // version is still added after a tab.
    auto signed_here = release::sign({data, pair.secret_key, "release 1.2.0", signature, false},
                                     encrypted ? given.source() : no_password_expected(), 1700000000);
    ASSERT_TRUE(signed_here) << signed_here.error().message;
    const auto verified = minisign_verifies(data, signature, pair.public_key);
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_NE(verified.out.find("Trusted comment: release 1.2.0\tversion:1.2.0\n"), std::string::npos) << verified.out;
  }
}

// sign binds the version of the bundle inside the archive into the trusted comment, after
// the default fields or the given comment; what holds no bundle that says its version is
// not signed.
TEST(Signature, SignNamesTheBundlesVersionInTheTrustedComment) {
  temp_dir dir;
  make_bundle(dir / "Korvandel.app");
  const fs::path archive = dir / "Korvandel.app.tar.gz";
  ASSERT_TRUE(release::pack({dir / "Korvandel.app", archive, false}));
  const fs::path no_version = dir / "no-version.tar.gz";
  make_bundle(dir / "NoVersion.app");
  // Overwrites the complete Info.plist with one that still names the executable, so the missing
  // version is the one thing to refuse.
  write_file(dir / "NoVersion.app" / "Contents" / "Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
             "<key>CFBundleExecutable</key><string>korvandel</string></dict></plist>\n");
  ASSERT_TRUE(release::pack({dir / "NoVersion.app", no_version, false}));
  const fs::path not_an_archive = dir / "notes.txt";
  write_file(not_an_archive, "not an archive\n");
  const release::keygen_request keys{dir / "release.pub", dir / "release.key", true, false};
  ASSERT_TRUE(release::keygen(keys, no_password_expected(), cheap));
  const std::string pubkey = b64::encode(read_file(keys.public_key));

  // A version field in the given comment is compared with the bundle's. An equal one stays and the
  // tool's own is added, so version:1.2.0 appears twice; a different one, such as 1.0.0 against
  // 1.2.0, is refused.
  struct {
    const char* name;
    fs::path file;
    std::optional<std::string> comment;
    std::string expected;  // the trusted comment, or how the refusal starts
    bool signs;
  } cases[] = {
      {"the default comment", archive, std::nullopt,
       "timestamp:1700000000\tfile:Korvandel.app.tar.gz\thashed\tversion:1.2.0", true},
      {"a given comment", archive, "nightly build", "nightly build\tversion:1.2.0", true},
      {"a given comment naming its own version", archive, "version:1.2.0", "version:1.2.0\tversion:1.2.0", true},
      {"a given comment naming another version", archive, "version:1.0.0",
       "the trusted comment names another version than the bundle in " + archive.string() + " (1.2.0)", false},
      {"a bundle without a version", no_version, std::nullopt,
       no_version.string() + " holds no bundle that says its version: Contents/Info.plist names no "
                             "CFBundleShortVersionString",
       false},
      {"no archive at all", not_an_archive, std::nullopt, not_an_archive.string() + ": the archive does not unpack",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path signature = dir / "out.sig";
    // The cases share one output path. Without the removal, a signature left by an earlier case
    // would make the check that a refusal writes no file fail.
    fs::remove(signature);
    auto signed_here = release::sign({c.file, keys.secret_key, c.comment, signature, false}, no_password_expected(),
                                     1700000000);
    if (!c.signs) {
      ASSERT_FALSE(signed_here);
      // Compares the beginning only, because the message for the text file goes on with the reason
      // for the failed unpacking.
      EXPECT_TRUE(signed_here.error().message.starts_with(c.expected)) << signed_here.error().message;
      EXPECT_FALSE(fs::exists(signature));
      continue;
    }
    ASSERT_TRUE(signed_here) << signed_here.error().message;
    EXPECT_NE(signed_here->find("(version 1.2.0)"), std::string::npos) << *signed_here;
    // Reads the comment back through the updater's verification, so an expected comment under a
    // bad signature would not pass.
    const auto comment =
        updater::verified_trusted_comment(bytes_of(read_file(c.file)), b64::encode(read_file(signature)), pubkey);
    ASSERT_TRUE(comment) << comment.error().message;
    EXPECT_EQ(*comment, c.expected);
  }
}
