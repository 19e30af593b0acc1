/*
 * Converts between the text of a key file and a signing_key, passing through one 158-byte blob in
 * secret_bytes. Reading decodes the second line into the blob, checks its algorithm tags, removes
 * the password's key stream if there is one, and then tests that the key is intact. Writing fills
 * the same blob, adds the checksum and applies the key stream last. Both directions share the
 * offsets below, checksum_of and apply_password, so a change to the layout or to the order of
 * steps has to suit both.
 */
#include "tools/release/secret_key_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "support/base64.hpp"
#include "support/random.hpp"
#include "tools/release/file_bytes.hpp"

namespace korvandel::release {

namespace {

// The decoded layout.
constexpr std::size_t signature_algorithm_at = 0;
constexpr std::size_t kdf_algorithm_at = 2;
constexpr std::size_t checksum_algorithm_at = 4;
constexpr std::size_t salt_at = 6;
constexpr std::size_t salt_size = 32;
constexpr std::size_t opslimit_at = salt_at + salt_size;
constexpr std::size_t memlimit_at = opslimit_at + 8;
// 6 + 32 puts the limits at 38 and 46, so this is 54. The bytes before it stay readable because
// the salt and limits are needed to derive the key stream.
constexpr std::size_t key_id_at = memlimit_at + 8;  // the encrypted part starts here
constexpr std::size_t secret_at = key_id_at + key_id_size;
constexpr std::size_t checksum_at = secret_at + 64;
constexpr std::size_t checksum_size = 32;
// 126 + 32 = 158 bytes, the one decoded length the reader accepts.
constexpr std::size_t file_size = checksum_at + checksum_size;
// 158 - 54 = 104 bytes: key id 8, secret key 64, checksum 32.
constexpr std::size_t encrypted_size = file_size - key_id_at;
// 2 + 8 + 32 = 42 bytes, used to recognise a public key given by mistake.
constexpr std::size_t public_key_file_size = 2 + key_id_size + 32;

constexpr std::array<std::uint8_t, 2> ed25519{'E', 'd'};
constexpr std::array<std::uint8_t, 2> scrypt{'S', 'c'};
constexpr std::array<std::uint8_t, 2> no_kdf{0, 0};
constexpr std::array<std::uint8_t, 2> blake2b{'B', '2'};

// Reads two bytes without a range check, so `at + 1` must lie inside the blob.
bool has(const secret_bytes& blob, std::size_t at, const std::array<std::uint8_t, 2>& tag) {
  return blob.data()[at] == tag[0] && blob.data()[at + 1] == tag[1];
}

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  // Starts at the highest byte, so p[0] ends up lowest: the bytes 01 02 followed by six zeros give
  // 0x0201 = 513.
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void store_le64(std::uint8_t* p, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// BLAKE2b-256 of the signature algorithm, the key id and the secret key.
std::array<std::uint8_t, checksum_size> checksum_of(const secret_bytes& blob) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, checksum_size);
  crypto_generichash_update(&state, blob.data() + signature_algorithm_at, 2);
  // The key id and secret key are adjacent, so one update covers all 72 bytes. They must be in
  // plain form here: after decryption when reading, before encryption when writing.
  crypto_generichash_update(&state, blob.data() + key_id_at, key_id_size + 64);
  std::array<std::uint8_t, checksum_size> sum{};
  crypto_generichash_final(&state, sum.data(), sum.size());
  sodium_memzero(&state, sizeof state);
  return sum;
}

// Whether the public half stored in the secret key is the one its seed makes.
bool halves_match(const secret_bytes& blob) {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_part{};
  secret_bytes remade(crypto_sign_SECRETKEYBYTES);
  // The seed is the first 32 bytes of the secret key. The remade key starts with that same seed,
  // so a difference can only come from the public half behind it.
  crypto_sign_seed_keypair(public_part.data(), remade.data(), blob.data() + secret_at);
  return sodium_memcmp(remade.data(), blob.data() + secret_at, remade.size()) == 0;
}

// Applies the password's key stream to the encrypted part (the same step both ways).
result<void> apply_password(secret_bytes& blob, const secret_bytes& password) {
  secret_bytes stream(encrypted_size);
  // The salt and limits come from the blob itself, so a writer must have stored them before
  // calling this.
  const kdf_limits limits{load_le64(blob.data() + opslimit_at), load_le64(blob.data() + memlimit_at)};
  auto derived =
      derive_key_stream(password.bytes(), std::span(blob.data() + salt_at, salt_size), limits, stream.bytes());
  // Returns before the blob is touched, so a failed derivation leaves it as it was.
  if (!derived) return derived;
  // XOR undoes itself: 0x5A ^ 0x33 = 0x69, and 0x69 ^ 0x33 = 0x5A again.
  for (std::size_t i = 0; i < encrypted_size; ++i) blob.data()[key_id_at + i] ^= stream.data()[i];
  return {};
}

// The second line of the text, without a carriage return.
std::string_view key_line(std::string_view text) {
  // The result is a view into `text`: "a\nb\r\nc" gives "b". Text without a line break gives an
  // empty view, which the caller reports as a missing key line.
  const auto first_end = text.find('\n');
  if (first_end == std::string_view::npos) return {};
  std::string_view line = text.substr(first_end + 1);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

result<signing_key> read_secret_key_text(std::string& text, std::string_view name, const password_source& password) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  const std::string what(name);
  const std::string_view line = key_line(text);
  auto decoded = line.empty() ? result<std::vector<std::uint8_t>>(fail("")) : base64::decode(line);
  // `line` points into `text`, so the wipe has to follow the decoding, and `line` must not be used
  // after it.
  wipe(text);
  if (!decoded) return fail(what + " is not a minisign secret key (no base64 key line)");
  if (decoded->size() == public_key_file_size) {
    wipe(*decoded);
    return fail(what + " is a public key; signing needs the secret key");
  }
  if (decoded->size() != file_size) {
    wipe(*decoded);
    return fail(what + " is not a minisign secret key (the key line has the wrong length)");
  }
  // The decoded vector is ordinary memory, so the key moves into the blob and the vector is wiped
  // before anything else can return.
  secret_bytes blob(file_size);
  std::memcpy(blob.data(), decoded->data(), file_size);
  wipe(*decoded);

  if (!has(blob, signature_algorithm_at, ed25519)) return fail(what + ": unsupported signature algorithm");
  if (!has(blob, checksum_algorithm_at, blake2b)) return fail(what + ": unsupported checksum algorithm");
  const bool encrypted = has(blob, kdf_algorithm_at, scrypt);
  if (!encrypted && !has(blob, kdf_algorithm_at, no_kdf)) return fail(what + ": unsupported key derivation");

  if (encrypted) {
    auto given = password("Password for " + what + ": ", false);
    if (!given) return forward_error(given);
    if (auto applied = apply_password(blob, *given); !applied) return fail(what + ": " + applied.error().message);
  }

  // The checksum covers the plain key, so it is computed after decryption. A wrong password yields
  // other bytes here and shows up as a mismatch.
  const auto sum = checksum_of(blob);
  const std::uint8_t* stored = blob.data() + checksum_at;
  // minisign leaves the checksum of a key without a password at zero: nothing to compare.
  const bool checked = encrypted || !sodium_is_zero(stored, checksum_size);
  // The halves are compared even when there is no checksum to check, so a damaged key without a
  // password can still be noticed.
  const bool intact = (!checked || sodium_memcmp(sum.data(), stored, checksum_size) == 0) && halves_match(blob);
  if (!intact) {
    return fail(encrypted ? "wrong password for " + what + " (or the key file is damaged)"
                          : what + " is damaged (its checksum does not match its key)");
  }

  signing_key key;
  std::copy_n(blob.data() + key_id_at, key_id_size, key.id.begin());
  std::memcpy(key.secret.data(), blob.data() + secret_at, 64);
  return key;
}

result<signing_key> read_secret_key(const std::filesystem::path& path, const password_source& password) {
  auto text = read_file_text(path);
  if (!text) return forward_error(text);
  return read_secret_key_text(*text, path.string(), password);
}

result<std::string> secret_key_file_text(const signing_key& key, const secret_bytes* password, kdf_limits limits) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  secret_bytes blob(file_size);
  std::uint8_t* b = blob.data();
  std::copy(ed25519.begin(), ed25519.end(), b + signature_algorithm_at);
  std::copy(blake2b.begin(), blake2b.end(), b + checksum_algorithm_at);
  std::copy(key.id.begin(), key.id.end(), b + key_id_at);
  std::memcpy(b + secret_at, key.secret.data(), 64);
  // Must precede the encryption below: the sum is taken over the plain key and is then encrypted
  // along with it. It is stored for a key without a password too, so reading that key back
  // compares it.
  const auto sum = checksum_of(blob);
  std::copy(sum.begin(), sum.end(), b + checksum_at);

  // The salt and both limits go in before apply_password, which reads them back from the blob. A
  // fresh salt gives the same password a different key stream in each file.
  if (password != nullptr) {
    std::copy(scrypt.begin(), scrypt.end(), b + kdf_algorithm_at);
    auto salt = random::bytes(salt_size);
    if (!salt) return forward_error(salt);
    std::copy(salt->begin(), salt->end(), b + salt_at);
    store_le64(b + opslimit_at, limits.opslimit);
    store_le64(b + memlimit_at, limits.memlimit);
    if (auto applied = apply_password(blob, *password); !applied) return forward_error(applied);
  } else {
    // The salt and limits keep the zeros the blob was created with.
    std::copy(no_kdf.begin(), no_kdf.end(), b + kdf_algorithm_at);
  }
  std::string text = password != nullptr ? "untrusted comment: minisign encrypted secret key\n"
                                         : "untrusted comment: minisign secret key\n";
  std::string line = base64::encode(blob.bytes());
  text.reserve(text.size() + line.size() + 1);  // no copy of the key is left behind by growing
  text += line;
  text += '\n';
  wipe(line);
  return text;
}

}  // namespace korvandel::release
