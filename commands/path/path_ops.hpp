#pragma once
// Path arithmetic on "/"-separated paths, as pages see it through the path commands.
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::commands::path {

[[nodiscard]] std::string normalize(std::string_view path);
[[nodiscard]] std::string join(const std::vector<std::string>& paths);
// Starts from `working_directory`; an absolute element replaces what came before.
[[nodiscard]] result<std::string> resolve(std::string_view working_directory, const std::vector<std::string>& paths);
[[nodiscard]] result<std::string> dirname(std::string_view path);
[[nodiscard]] result<std::string> basename(std::string_view path, const std::string* ext = nullptr);
[[nodiscard]] result<std::string> extname(std::string_view path);
[[nodiscard]] bool is_absolute(std::string_view path);

// `path` appended to a base directory; an absolute `path` replaces the base. For the
// bundle's resources, `path` is rewritten so it cannot leave the base ("_root_", "_up_").
[[nodiscard]] result<std::string> append_to_base(std::string_view base, std::string_view path, bool resource_base);

}  // namespace korvandel::commands::path
