/*
 * Exercises how the release tool writes, reads and decrypts minisign secret-key files. Helpers
 * make a key, turn it into file text with or without a password, and change bytes of its decoded
 * second line; the tests hand that text to the reader and compare the key or the exact error. The
 * password source is a check too: it counts its calls or fails the test when asked. Real minisign
 * keys and libsodium's own password hash serve as outside references.
 */
#include "tools/release/secret_key_file.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "release_fixture.hpp"
#include "support/base64.hpp"
#include "tools/release/key_derivation.hpp"

namespace release = korvandel::release;
namespace b64 = korvandel::base64;
using namespace release::testing;

namespace {

// Cheap password-hash limits for keys the tests encrypt themselves (1 MiB, N = 1024).
constexpr release::kdf_limits cheap{32768, 1 << 20};

// Counts lines from 0 and drops the newline. The index may not exceed the number of newlines in
// the text: past that, `find` gives npos, npos + 1 wraps to 0 and the search starts over at the
// first line.
std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The key text with its decoded key line changed by `edit`.
std::string edited(const std::string& text, const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // The text needs a valid base64 second line. The edited bytes are encoded afresh, so the reader
  // gets past the base64 step and meets the changed field itself.
  auto bytes = *b64::decode(line_of(text, 1));
  edit(bytes);
  return line_of(text, 0) + "\n" + b64::encode(bytes) + "\n";
}

release::signing_key new_key() { return std::move(*release::generate_signing_key()); }

// A null `password` writes the key unencrypted. `secret` is declared outside the `if` so that the
// pointer passed on stays valid during the call.
std::string file_text(const release::signing_key& key, const std::string* password) {
  std::optional<release::secret_bytes> secret;
  if (password) {
    secret.emplace(password->size());
    std::memcpy(secret->data(), password->data(), password->size());
  }
  return *release::secret_key_file_text(key, secret ? &*secret : nullptr, cheap);
}

korvandel::result<release::signing_key> read_text(std::string text, const release::password_source& password) {
  return release::read_secret_key_text(text, "test.key", password);
}

bool same_key(const release::signing_key& a, const release::signing_key& b) {
  return a.id == b.id && sodium_memcmp(a.secret.data(), b.secret.data(), 64) == 0;
}

}  // namespace

TEST(SecretKey, ReadsTheKeysMinisignMakesWithAndWithoutPassword) {
  temp_dir dir;
  for (const auto& password : {std::optional<std::string>(), std::optional<std::string>("kor v\u00e4ndel")}) {
    const fs::path folder = dir / (password ? "encrypted" : "plain");
    fs::create_directory(folder);
    const auto pair = minisign_keygen(folder, password);
    fixed_password given{password.value_or("")};
    auto key = release::read_secret_key(pair.secret_key, password ? given.source() : no_password_expected());
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(given.asked, password ? 1 : 0);
    // The public half and key id are those of minisign's public-key file.
    const auto ours = release::public_key_file_text(key->public_half());
    const auto theirs = read_file(pair.public_key);
    EXPECT_EQ(line_of(ours, 1), line_of(theirs, 1));
    EXPECT_EQ(line_of(theirs, 0), "untrusted comment: minisign public key " + release::key_id_text(key->id));
  }
  // minisign shows the id as a little-endian number, without leading zeros.
  EXPECT_EQ(release::key_id_text({0x52, 0xC1, 0x90, 0x9E, 0x72, 0x59, 0xC5, 0x3D}), "3DC559729E90C152");
  // The last byte comes first in the text, so 0x0D shows as a single D and the id has 15 digits
  // instead of 16.
  EXPECT_EQ(release::key_id_text({0x52, 0xC1, 0x90, 0x9E, 0x72, 0x59, 0xC5, 0x0D}), "DC559729E90C152");
}

TEST(SecretKey, KeysWrittenHereReadBackOnlyWithTheirPassword) {
  const auto key = new_key();
  const std::string password = "correct horse";
  const auto plain = file_text(key, nullptr);
  const auto encrypted = file_text(key, &password);
  // Encryption hides the key: the two lines differ beyond the header bytes.
  EXPECT_NE(line_of(plain, 1).substr(80), line_of(encrypted, 1).substr(80));

  auto read_plain = read_text(plain, no_password_expected());
  ASSERT_TRUE(read_plain) << read_plain.error().message;
  EXPECT_TRUE(same_key(*read_plain, key));

  fixed_password right{password};
  auto read_encrypted = read_text(encrypted, right.source());
  ASSERT_TRUE(read_encrypted) << read_encrypted.error().message;
  EXPECT_TRUE(same_key(*read_encrypted, key));
  EXPECT_EQ(right.asked, 1);

  // One character short, empty, and one space too many: the password is not trimmed. A wrong one
  // decrypts to noise that fails the checksum, just as damage would, so one message covers both.
  for (const std::string wrong : {"correct hors", "", "correct horse "}) {
    fixed_password given{wrong};
    auto refused = read_text(encrypted, given.source());
    ASSERT_FALSE(refused) << "password '" << wrong << "'";
    EXPECT_EQ(refused.error().message, "wrong password for test.key (or the key file is damaged)");
  }
}

TEST(SecretKey, RefusesDamagedAndForeignKeysWithoutShowingThem) {
  const auto key = new_key();
  const auto plain = file_text(key, nullptr);
  struct case_ {
    const char* name;
    std::function<std::string()> text;
    std::string error;
  };
  // `change` is captured by copy because the lambda passed in is gone when the loop calls the
  // case; `plain` outlives the table, so a reference does.
  const auto edit = [&plain](const std::function<void(std::vector<std::uint8_t>&)>& change) {
    return [&plain, change] { return edited(plain, change); };
  };
  const std::string damaged = "test.key is damaged (its checksum does not match its key)";
  // The decoded line has 158 bytes: algorithm names in 0 to 5, salt from 6, limits from 38, key id
  // from 54, seed from 62, public half from 94, checksum from 126. So 157 is the last checksum
  // byte, 100 lies in the public half, and a resize to 157 leaves the line one byte short.
  const std::vector<case_> cases = {
      {"checksum changed", edit([](auto& b) { b[157] ^= 1; }), damaged},
      {"seed changed", edit([](auto& b) { b[62] ^= 1; }), damaged},
      // minisign leaves the checksum of a key without password at zero; the halves still
      // have to belong together.
      {"no checksum, public half changed", edit([](auto& b) {
         std::fill(b.begin() + 126, b.end(), 0);
         b[100] ^= 1;
       }),
       damaged},
      {"other signature algorithm", edit([](auto& b) { b[1] = 'D'; }), "test.key: unsupported signature algorithm"},
      {"other key derivation", edit([](auto& b) { b[2] = 'A', b[3] = 'r'; }), "test.key: unsupported key derivation"},
      {"other checksum", edit([](auto& b) { b[5] = '3'; }), "test.key: unsupported checksum algorithm"},
      {"cut short", edit([](auto& b) { b.resize(157); }),
       "test.key is not a minisign secret key (the key line has the wrong length)"},
      {"a public key", [&key] { return release::public_key_file_text(key.public_half()); },
       "test.key is a public key; signing needs the secret key"},
      {"one line", [&plain] { return line_of(plain, 1); },
       "test.key is not a minisign secret key (no base64 key line)"},
      {"not base64", [] { return std::string("untrusted comment: x\nnot base64!\n"); },
       "test.key is not a minisign secret key (no base64 key line)"},
  };
  for (const auto& c : cases) {
    // Comparing the whole message, not a part of it, also catches key text that finds its way into
    // an error.
    auto refused = read_text(c.text(), no_password_expected());
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().message, c.error) << c.name;
  }
  // A key from minisign -W (zero checksum) with intact halves reads.
  auto unchecked =
      read_text(edited(plain, [](auto& b) { std::fill(b.begin() + 126, b.end(), 0); }), no_password_expected());
  ASSERT_TRUE(unchecked) << unchecked.error().message;
  EXPECT_TRUE(same_key(*unchecked, key));
}

TEST(SecretKey, PasswordHashCostIsTheLibrarysMappingOfTheLimits) {
  EXPECT_EQ(release::scrypt_cost_for(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE,
                                     crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE),
            (release::scrypt_cost{1 << 20, 8, 1}));
  // The derived stream equals the library's own derivation from the same limits, on both
  // sides of the split between memory-bound and work-bound costs.
  const std::string password = "pw";
  const std::vector<std::uint8_t> salt(32, 7);
  // libsodium raises an opslimit below 32768 to 32768, and work is the bound when opslimit is
  // below memlimit / 32. For {300000, 2^20} it is not: N = 2^20 / 1024 = 1024 and p = 300000 / 4 /
  // 1024 / 8 = 9. For {65536, 2^24} it is: N = 65536 / 32 = 2048 and p = 1.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> limits = {
      {32768, 1 << 20}, {1, 1 << 20}, {300000, 1 << 20}, {65536, 1 << 24}, {100000, 4 << 20}};
  for (const auto& [ops, mem] : limits) {
    std::vector<std::uint8_t> ours(104), theirs(104);
    ASSERT_TRUE(release::derive_key_stream(
        std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()), salt, {ops, mem}, ours));
    ASSERT_EQ(crypto_pwhash_scryptsalsa208sha256(theirs.data(), theirs.size(), password.data(), password.size(),
                                                 salt.data(), ops, mem),
              0);
    EXPECT_EQ(ours, theirs) << "opslimit " << ops << ", memlimit " << mem;
  }
}

TEST(SecretKey, RefusesPasswordHashCostsBeyondTheBoundBeforeHashing) {
  const auto key = new_key();
  const std::string password = "pw";
  const auto encrypted = file_text(key, &password);
  for (const std::uint64_t memlimit : {std::uint64_t{1} << 40, std::uint64_t{1} << 62}) {
    const auto huge = edited(encrypted, [memlimit](auto& b) {
      // Both limits are little-endian 64-bit numbers. The opslimit at 38 becomes the largest
      // possible, so memlimit decides the cost: 2^40 sets byte 51 to 1 and would mean N = 2^30, a
      // table of 1 TiB. The password is the right one, so the refusal has to come from the limits.
      for (int i = 0; i < 8; ++i) b[38 + i] = 0xFF, b[46 + i] = static_cast<std::uint8_t>(memlimit >> (8 * i));
    });
    fixed_password given{password};
    auto refused = read_text(huge, given.source());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "test.key: the key's password hash asks for more memory or time than a key file may");
  }
}
