#pragma once
// Checks a command set's handlers against its declared command list, so that a set can
// neither handle a command its list (and so the capability table) does not know, nor list
// one it does not handle.
#include <span>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::commands {

// `set_name` as in command keys ("clipboard-manager"); `handled`: every command name the
// set answers, including those it answers by declining. The error names each mismatch.
[[nodiscard]] result<void> check_handled_commands(std::string_view set_name, std::span<const std::string_view> handled);

}  // namespace korvandel::commands
