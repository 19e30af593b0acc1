/*
 * Parses a pattern's text into components, widens the blank ones to wildcards and only then
 * compiles it, so that test() just runs the finished matcher.
 */
#include "bridge/acl/remote_pattern.hpp"

namespace korvandel::acl {

namespace {

bool absent_or_empty(const std::optional<std::string>& component) { return !component || component->empty(); }

}  // namespace

result<remote_pattern> remote_pattern::compile(std::string_view text) {
  auto init = url_pattern::parse_constructor_string(text);
  if (!init) return fail("invalid remote URL pattern `" + std::string(text) + "`: " + init.error().message);
  if (absent_or_empty(init->search)) init->search = "*";
  if (absent_or_empty(init->hash)) init->hash = "*";
  // A bare "/" counts as no path given, so a pattern for a host's root covers every path there; a
  // longer pathname is kept as written.
  if (absent_or_empty(init->pathname) || *init->pathname == "/") init->pathname = "*";
  auto compiled = url_pattern::pattern::compile(*init);
  if (!compiled) return fail("invalid remote URL pattern `" + std::string(text) + "`: " + compiled.error().message);
  return remote_pattern(std::string(text), std::move(*compiled));
}

bool remote_pattern::test(const url::url& u) const { return compiled_.test(u); }

}  // namespace korvandel::acl
