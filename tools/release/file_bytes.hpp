#pragma once
// Whole files read into memory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::release {

// The file's bytes; fails with "cannot read <path>: <reason>".
result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);
result<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace korvandel::release
