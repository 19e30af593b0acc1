#pragma once
// The well-known directories that `resolve_directory` names by number, found the way this
// platform keeps them: the XDG base directories and user directories, the home directory,
// the bundle's Resources folder next to the executable and the temporary directory.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::commands::path {

enum class base_directory {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_dir,
};
inline constexpr int first_base_directory = 1;
inline constexpr int last_base_directory = 23;

// Where the directories come from; process_sources() reads the running process (its
// executable's path once, when called). Each lookup answers nullopt when there is nothing.
struct directory_sources {
  std::function<std::optional<std::string>(const std::string& name)> environment;
  std::function<std::optional<std::string>()> account_home;  // the user database's entry
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::function<std::optional<std::string>()> executable_path;
};
[[nodiscard]] directory_sources process_sources();

// The directory's path; "unknown path" when this platform has none or the home directory
// is unknown. `identifier` is appended for the App* directories.
[[nodiscard]] result<std::string> directory_path(base_directory which, std::string_view identifier,
                                                 const directory_sources& sources);

// The entries of a user-dirs.dirs file (XDG_DESKTOP_DIR="$HOME/Desktop"), with $HOME
// expanded; nullopt when `name` is absent or its value is not a usable path.
[[nodiscard]] std::optional<std::string> user_dir_entry(std::string_view file_text, std::string_view name,
                                                        std::string_view home);

}  // namespace korvandel::commands::path
