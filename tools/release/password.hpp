#pragma once
// The password of an encrypted secret key: from the environment or the terminal, never
// from an argument.
#include <functional>
#include <string_view>

#include "support/expected.hpp"
#include "tools/release/secret_bytes.hpp"

namespace korvandel::release {

inline constexpr std::string_view password_variable = "KORVANDEL_SIGNING_PASSWORD";

// Gives a password; `confirm` asks for a new one (twice, when asking a person).
using password_source = std::function<result<secret_bytes>(std::string_view prompt, bool confirm)>;

// The value of KORVANDEL_SIGNING_PASSWORD when it is set; otherwise the password typed on the
// controlling terminal without echo. Fails when there is neither.
result<secret_bytes> password_from_environment_or_terminal(std::string_view prompt, bool confirm);

}  // namespace korvandel::release
