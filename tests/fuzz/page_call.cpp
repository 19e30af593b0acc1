/*
 * Makes an app::call by posting a command name and JSON text through the custom-scheme parser; a
 * failed parse, a refusal or a body that is not JSON gives none.
 */
#include "tests/fuzz/page_call.hpp"

#include <utility>
#include <variant>

#include "bridge/intake/scheme_intake.hpp"
#include "tests/unit/bridge/intake/scheme_post.hpp"

namespace korvandel::fuzz {

std::optional<app::call> page_call(const app::app_handle& app, std::string command, std::string_view body) {
  // %3A and %7C encode ':' and '|', so "new" is posted as plugin:fuzz|new, while the call below
  // carries the bare name.
  auto request = testing::scheme_post("plugin%3Afuzz%7C" + command, body);
  auto parsed = bridge::parse_scheme_request(std::move(request));
  if (!parsed || parsed->refusal) return std::nullopt;
  auto* value = std::get_if<nlohmann::json>(&parsed->body);
  if (value == nullptr) return std::nullopt;
  return app::call{app, "main", "main", std::move(command), std::move(*value), {}};
}

}  // namespace korvandel::fuzz
