#pragma once
// The update check: ask the endpoints, in order, for the update manifest and decide
// whether it offers a newer release for this platform.
#include <optional>
#include <string>
#include <vector>

#include "support/expected.hpp"
#include "updater/manifest.hpp"
#include "updater/update.hpp"
#include "updater/updater.hpp"

namespace korvandel::updater {

// Blocks the calling thread while it talks to the endpoints. An empty optional means no
// update (204 No Content, or an offered version that is not newer).
result<std::optional<update>> check(const updater& u);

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
