/*
 * Resolves a named base directory to a path by the XDG rules, reading the system only through the
 * functions in `directory_sources`. `process_sources` supplies the real ones; `directory_path`
 * wraps whichever it is given in a short-lived `resolver` and picks the rule for the directory
 * asked for. Each step passes on an empty optional when something it needs is unknown, and that
 * becomes the single error "unknown path" at the end. Apart from the temporary directory, results
 * are built as text without looking at whether the directory exists.
 */
#include "commands/path/base_directories.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace korvandel::commands::path {
namespace {

// Adds a slash only when the base lacks one: "/home/u" and ".cache" give "/home/u/.cache", and "/"
// gives "/.cache". The tail should not begin with a slash, or it would be doubled.
std::string joined(std::string base, std::string_view tail) {
  if (base.empty() || base.back() != '/') base += '/';
  base += tail;
  return base;
}

// XDG variables count only when they hold an absolute path.
std::optional<std::string> absolute_env(const directory_sources& s, const std::string& name) {
  auto value = s.environment(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

// An empty HOME counts as unset and falls through to the account's home directory.
std::optional<std::string> home_of(const directory_sources& s) {
  if (auto home = s.environment("HOME"); home && !home->empty()) return home;
  return s.account_home();
}

// Borrows the sources, which must outlive it. `s` has to stay declared before `home`, because
// members are initialised in that order and the initialiser of `home` uses `s`.
struct resolver {
  const directory_sources& s;
  std::optional<std::string> home = home_of(s);

  std::optional<std::string> under_home(std::string_view tail) const {
    if (!home) return std::nullopt;
    return joined(*home, tail);
  }
  // The home directory matters only for the fallback, so an absolute variable gives an answer even
  // when no home is known.
  std::optional<std::string> xdg(const std::string& variable, std::string_view fallback) const {
    if (auto value = absolute_env(s, variable)) return value;
    return under_home(fallback);
  }
  std::optional<std::string> cache() const { return xdg("XDG_CACHE_HOME", ".cache"); }
  std::optional<std::string> config() const { return xdg("XDG_CONFIG_HOME", ".config"); }
  std::optional<std::string> data() const { return xdg("XDG_DATA_HOME", ".local/share"); }

  // A user directory from $XDG_CONFIG_HOME/user-dirs.dirs. The desktop defaults to
  // ~/Desktop; the others exist only where the file names them.
  std::optional<std::string> user_dir(std::string_view name) const {
    // Needed even when the file can be found through XDG_CONFIG_HOME, since its entries may begin
    // with $HOME.
    if (!home) return std::nullopt;
    std::optional<std::string> entry;
    if (auto dir = config()) {
      if (auto text = s.read_file(joined(*dir, "user-dirs.dirs"))) entry = user_dir_entry(*text, name, *home);
    }
    if (!entry && name == "XDG_DESKTOP_DIR") return under_home("Desktop");
    return entry;
  }

  std::optional<std::string> resources() const {
    auto exe = s.executable_path();
    if (!exe) return std::nullopt;
    // Goes up two levels from the executable: "/opt/app/bin/run" gives "/opt/app", and so
    // "/opt/app/Resources".
    const std::filesystem::path contents = std::filesystem::path(*exe).parent_path().parent_path();
    if (contents.empty()) return std::nullopt;
    return joined(contents.string(), "Resources");
  }

  // Lets an unknown base pass through, so calls can be nested without a check between them.
  static std::optional<std::string> with(std::optional<std::string> base, std::string_view tail) {
    if (!base) return std::nullopt;
    return joined(std::move(*base), tail);
  }
};

}  // namespace

// Reads lines of the form XDG_MUSIC_DIR="$HOME/Music". Lines that don't fit are skipped and leave
// an earlier match in place.
std::optional<std::string> user_dir_entry(std::string_view file_text, std::string_view name, std::string_view home) {
  std::optional<std::string> found;
  std::istringstream lines{std::string(file_text)};
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto eq = line.find('=', start);
    // The name must fill everything between the indentation and the equals sign, so a space before
    // "=" prevents a match.
    if (eq == std::string::npos || std::string_view(line).substr(start, eq - start) != name) continue;
    std::string value = line.substr(eq + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    // The length test matters for a value that is a single quote mark, which would otherwise pass
    // as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      // Five is the length of "$HOME". The rest must be empty or begin with a slash, so
      // "$HOMEWORK/x" is not taken for a path under the home directory.
      const std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      // "$HOME/" alone means the directory is switched off.
      if (rest.find_first_not_of('/') == std::string::npos) {
        // Also cancels an earlier valid line, in keeping with the rule that the last one wins; a
        // later line can still set the directory again.
        found.reset();
        continue;
      }
      value = std::string(home) + rest;
    } else if (value.empty() || value.front() != '/') {
      continue;
    }
    found = value;  // a later line wins
  }
  return found;
}

directory_sources process_sources() {
  directory_sources s;
  s.environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  s.account_home = []() -> std::optional<std::string> {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* out = nullptr;
    // `getpwuid_r` returns 0 with a null `out` when the user has no entry, so both must be
    // checked. `pw_dir` points into `buffer`, which is why it is copied into a string before
    // returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &out) != 0 || !out || !out->pw_dir) {
      return std::nullopt;
    }
    return std::string(out->pw_dir);
  };
  s.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The executable's path as it is when the sources are made (at start-up): an update moves
  // the running program aside, where the kernel's link then follows it, and puts the new
  // bundle, Resources included, where the program started from.
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::optional<std::string> at_start;
  if (!ec) at_start = exe.string();
  // If the link could not be read, this answers an empty optional from then on, and the resource
  // directory is an unknown path.
  s.executable_path = [at_start = std::move(at_start)] { return at_start; };
  return s;
}

result<std::string> directory_path(base_directory which, std::string_view identifier,
                                   const directory_sources& sources) {
  const resolver r{sources};
  std::optional<std::string> out;
  switch (which) {
    case base_directory::audio:
      out = r.user_dir("XDG_MUSIC_DIR");
      break;
    case base_directory::cache:
      out = r.cache();
      break;
    case base_directory::config:
      out = r.config();
      break;
    case base_directory::data:
    case base_directory::local_data:
      out = r.data();
      break;
    case base_directory::document:
      out = r.user_dir("XDG_DOCUMENTS_DIR");
      break;
    case base_directory::download:
      out = r.user_dir("XDG_DOWNLOAD_DIR");
      break;
    case base_directory::picture:
      out = r.user_dir("XDG_PICTURES_DIR");
      break;
    case base_directory::public_share:
      out = r.user_dir("XDG_PUBLICSHARE_DIR");
      break;
    case base_directory::video:
      out = r.user_dir("XDG_VIDEOS_DIR");
      break;
    case base_directory::resource:
      out = r.resources();
      break;
    case base_directory::temp: {
      std::error_code ec;
      // The overload with an error code keeps a missing temporary directory from throwing; it is
      // reported as an unknown path instead.
      auto temp = std::filesystem::temp_directory_path(ec);
      if (!ec) out = temp.string();
      break;
    }
    case base_directory::app_config:
      out = resolver::with(r.config(), identifier);
      break;
    case base_directory::app_data:
    case base_directory::app_local_data:
      // With data at "/home/u/.local/share" and the identifier "demo", this gives
      // "/home/u/.local/share/demo".
      out = resolver::with(r.data(), identifier);
      break;
    case base_directory::app_cache:
      out = resolver::with(r.cache(), identifier);
      break;
    case base_directory::app_log:
      // XDG has no log directory: logs live in the application's data directory.
      out = resolver::with(resolver::with(r.data(), identifier), "logs");
      break;
    case base_directory::desktop:
      out = r.user_dir("XDG_DESKTOP_DIR");
      break;
    case base_directory::executable:
      out = r.xdg("XDG_BIN_HOME", ".local/bin");
      break;
    case base_directory::font:
      out = resolver::with(r.data(), "fonts");
      break;
    case base_directory::home:
      out = r.home;
      break;
    case base_directory::runtime:
      // Has no fallback under the home directory: unset, empty or relative means unknown.
      out = absolute_env(sources, "XDG_RUNTIME_DIR");
      break;
    case base_directory::template_dir:
      out = r.user_dir("XDG_TEMPLATES_DIR");
      break;
  }
  if (!out) return fail("unknown path");
  return *out;
}

}  // namespace korvandel::commands::path
