#include "updater/install_temp.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/random.hpp"

namespace korvandel::updater {

namespace fs = std::filesystem;

result<fs::path> make_temporary_directory(const fs::path& parent, std::string_view prefix) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr int attempts = 64;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) {
      auto n = random::u32();
      if (!n) return unexpected(std::move(n).error());
      name += alphabet[*n % alphabet.size()];
    }
    fs::path candidate = parent / name;
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) {
      const std::error_code code(errno, std::generic_category());
      return fail("cannot create the temporary directory " + candidate.string() + ": " + code.message(), code);
    }
  }
  return fail("cannot create a temporary directory in " + parent.string() + ": every name tried was taken",
              std::make_error_code(std::errc::file_exists));
}

temporary_directory::~temporary_directory() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace korvandel::updater
