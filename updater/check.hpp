#pragma once
// The update check: ask the endpoints, in order, for the update manifest and decide
// whether it offers a newer release for this platform.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "updater/manifest.hpp"
#include "updater/update.hpp"
#include "updater/updater.hpp"

namespace korvandel::updater {

// Blocks the calling thread while it talks to the endpoints. An empty optional means no
// update (204 No Content, or an offered version that is not newer).
result<std::optional<update>> check(const updater& u);

// A manifest is a few kilobytes of shallow JSON. An endpoint's answer larger than this is
// refused before it is read whole (by its Content-Length, or as it arrives), and one nested
// deeper is refused before it is parsed.
inline constexpr std::size_t max_response_size = std::size_t{4} << 20;
inline constexpr std::size_t max_response_depth = 64;

// An endpoint's answer read as JSON: fails with the parser's text, or when it nests deeper
// than max_response_depth.
result<nlohmann::json> parse_response(std::string_view body);

// The running version's canonical text as it is put into endpoint URLs: bytes below 0x20,
// 0x7F, bytes of 0x80 and above and "+" become "%XX".
[[nodiscard]] std::string encode_version(std::string_view version);

// The endpoint's serialised URL with its {{current_version}}, {{target}}, {{arch}} and
// {{bundle_type}} placeholders (percent-encoded and literal) replaced.
[[nodiscard]] std::string substitute_placeholders(std::string text, std::string_view encoded_version,
                                                  std::string_view target, std::string_view arch,
                                                  std::string_view bundle_type);

// The platform keys tried without a target override, in order.
[[nodiscard]] std::vector<std::string> platform_keys(const updater& u);

// The manifest's entry for this updater: with a target override exactly that key, else the
// first of platform_keys() that the manifest lists (the flat form serves every key).
result<platform_entry> select_platform(const updater& u, const manifest& release);

}  // namespace korvandel::updater
