#pragma once
// The application's own URL scheme ("orbel://localhost/..."), which serves the embedded
// assets. This build embeds none, so every request to it is answered 404 with an empty
// body: a page that navigates there gets a clean "not found" instead of a load failure.
#include "platform/platform.hpp"

namespace korvandel::app {

inline constexpr const char* own_scheme = "orbel";

[[nodiscard]] platform::scheme_registration own_scheme_registration();

}  // namespace korvandel::app
