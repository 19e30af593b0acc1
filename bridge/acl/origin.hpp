#pragma once
// Where an invoke request comes from: one of the shell's own pages (local) or any other
// page (remote, whose URL is kept for matching remote URL patterns).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/url.hpp"

namespace korvandel::acl {

// The shell's base URL: no development or frontend URL is configured, so the shell's own
// pages live on its own scheme.
inline constexpr std::string_view base_url = "orbel://localhost";

struct origin {
  bool local = false;
  // The origin URL of a remote origin; absent for local ones and for text that is no URL
  // (which then matches no remote pattern).
  std::optional<url::url> url;
};

class origin_classifier {
 public:
  // `own_schemes`: URL schemes that command sets registered as their own.
  explicit origin_classifier(std::vector<std::string> own_schemes = {});

  // Local when, in this order: the scheme and domain equal the base URL's; the base URL
  // can express the URL as a relative reference; the scheme is one a command set owns.
  // Remote otherwise.
  [[nodiscard]] origin classify(std::string_view origin_url) const;

 private:
  std::optional<url::url> base_;
  std::vector<std::string> own_schemes_;
};

}  // namespace korvandel::acl
