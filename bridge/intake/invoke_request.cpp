/*
 * Looks up request headers by name and words the refusal that both transports give for arguments
 * nested too deeply.
 */
#include "bridge/intake/invoke_request.hpp"

#include <algorithm>

#include "support/ascii.hpp"

namespace korvandel::bridge {

std::optional<std::string_view> header_list::find(std::string_view name) const {
  const auto same = [name](const auto& entry) { return ascii::equal_ignoring_case(entry.first, name); };
  const auto it = std::find_if(entries_.begin(), entries_.end(), same);
  if (it == entries_.end()) return std::nullopt;
  // The view points into the stored entry, so it must not outlive the list or a change to it.
  return std::string_view(it->second);
}

std::string too_deep_text(std::string_view command) {
  return "invalid args for command `" + std::string(command) + "`: arrays and objects nested deeper than " +
         std::to_string(max_argument_depth) + " levels";
}

}  // namespace korvandel::bridge
