#pragma once
// The public key a release is checked against, as the updater is configured with it.
#include <filesystem>
#include <string>

#include "support/expected.hpp"

namespace korvandel::release {

// `path` holds a minisign public-key file or the base64 of one (the form of the build's
// KORVANDEL_UPDATER_PUBKEY). Gives the base64 form; white space around it is dropped.
result<std::string> read_updater_public_key(const std::filesystem::path& path);

}  // namespace korvandel::release
