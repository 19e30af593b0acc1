/*
 * Reads a public key as file text or as its base64 and returns base64 for both.
 */
#include "tools/release/public_key_input.hpp"

#include "support/base64.hpp"
#include "tools/release/file_bytes.hpp"

namespace korvandel::release {

result<std::string> read_updater_public_key(const std::filesystem::path& path) {
  auto text = read_file_text(path);
  if (!text) return forward_error(text);
  if (text->starts_with("untrusted comment:")) return base64::encode(*text);
  const auto first = text->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return fail(path.string() + " holds no public key");
  const auto last = text->find_last_not_of(" \t\r\n");
  // Cuts the white space at both ends: for " ab\n", first is 1 and last is 2, which gives "ab".
  return text->substr(first, last - first + 1);
}

}  // namespace korvandel::release
