#pragma once
// A remote URL pattern of the capability table, compiled once: the pattern string is read
// as a URL Pattern constructor string, and an absent or empty search or hash, and an
// absent, empty or "/" pathname, become "*" before it is compiled.
#include <string>
#include <string_view>

#include "support/expected.hpp"
#include "support/url.hpp"
#include "support/url_pattern.hpp"

namespace korvandel::acl {

class remote_pattern {
 public:
  [[nodiscard]] static result<remote_pattern> compile(std::string_view text);

  // Tests every component of the URL (protocol to hash).
  [[nodiscard]] bool test(const url::url& u) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  remote_pattern(std::string text, url_pattern::pattern compiled)
      : text_(std::move(text)), compiled_(std::move(compiled)) {}

  std::string text_;
  url_pattern::pattern compiled_;
};

}  // namespace korvandel::acl
