#pragma once
// URL patterns as the WHATWG URL Pattern Standard defines them: a pattern per URL
// component, compiled once into a matcher, then tested against URLs.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/expected.hpp"
#include "support/url.hpp"

namespace korvandel::url_pattern {

// A URLPatternInit: each component that is present; absent means "not given".
struct init {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;
};

// The constructor-string parser: "https://example.com/*" into its components. Without a
// base URL the string must name a protocol.
result<init> parse_constructor_string(std::string_view input, std::optional<std::string_view> base_url = {});

// What one component matched: the component's input and its groups in pattern order; a
// group that did not participate has no value.
struct component_result {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

enum component_index : std::size_t { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::array<const char*, 8> component_names = {"protocol", "username", "password", "hostname",
                                                               "port",     "pathname", "search",   "hash"};

struct match_result {
  std::array<component_result, 8> components;  // by component_index
};

namespace detail {
struct compiled_component;
}

class pattern;

// A compiled component: its canonical pattern string and its matcher.
class component {
 public:
  [[nodiscard]] const std::string& pattern_string() const;
  [[nodiscard]] bool has_regexp_groups() const;
  [[nodiscard]] bool test(std::string_view value) const;
  [[nodiscard]] std::optional<component_result> exec(std::string_view value) const;

 private:
  friend class pattern;
  friend int compare_component(component_index, const pattern&, const pattern&);
  std::shared_ptr<const detail::compiled_component> impl_;
};

class pattern {
 public:
  // Compiles a URLPatternInit (its base_url, if any, fills the components it omits).
  static result<pattern> compile(const init& i, bool ignore_case = false);
  // The URLPattern constructor with a constructor string.
  static result<pattern> create(std::string_view input, std::optional<std::string_view> base_url = {},
                                bool ignore_case = false);

  // Whether a parsed URL matches every component. Allocation-free for literal components,
  // wildcards and "literal/*" shapes.
  [[nodiscard]] bool test(const url::url& u) const;
  // A URL string with an optional base: false when either does not parse.
  [[nodiscard]] bool test(std::string_view input, std::optional<std::string_view> base = {}) const;
  // A URLPatternInit input; fails when it carries a base URL besides `base`.
  [[nodiscard]] result<bool> test(const init& input, std::optional<std::string_view> base = {}) const;

  [[nodiscard]] std::optional<match_result> exec(const url::url& u) const;
  [[nodiscard]] std::optional<match_result> exec(std::string_view input,
                                                 std::optional<std::string_view> base = {}) const;
  [[nodiscard]] result<std::optional<match_result>> exec(const init& input,
                                                         std::optional<std::string_view> base = {}) const;

  [[nodiscard]] const component& operator[](component_index i) const { return components_[i]; }
  [[nodiscard]] bool has_regexp_groups() const;

 private:
  friend int compare_component(component_index, const pattern&, const pattern&);
  [[nodiscard]] bool test_values(const std::array<std::string_view, 8>& values) const;
  [[nodiscard]] std::optional<match_result> exec_values(const std::array<std::string_view, 8>& values) const;
  std::array<component, 8> components_;
};

}  // namespace korvandel::url_pattern
