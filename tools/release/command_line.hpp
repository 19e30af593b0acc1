#pragma once
// The command line of korvandel-release: a command, then its options and operands.
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "support/expected.hpp"
#include "tools/release/commands.hpp"

namespace korvandel::release {

struct help_request {};

using request =
    std::variant<help_request, pack_request, sign_request, manifest_request, verify_request, keygen_request>;

// `arguments` without the program name. Fails with a one-line account of what is wrong.
result<request> parse_command_line(std::span<const std::string_view> arguments);

[[nodiscard]] std::string usage();

}  // namespace korvandel::release
