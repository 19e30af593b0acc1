#pragma once
// The check behind `verify`, for a manifest already in memory.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::release {

struct release_to_check {
  std::string_view manifest_text;
  std::string_view manifest_name;  // for messages
  std::span<const std::uint8_t> archive;
  std::string_view archive_name;
  std::string_view public_key;  // base64 of a minisign public-key file
  std::string_view public_key_name;
  std::optional<std::string> target;
};

// Gives a one-line account of what was checked.
result<std::string> check_release(const release_to_check& release);

}  // namespace korvandel::release
