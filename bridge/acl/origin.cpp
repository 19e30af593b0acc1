/*
 * Sorts an origin URL into local or remote by comparing it with the shell's base URL, parsed once
 * on construction, and then with the schemes command sets own; the first match wins.
 */
#include "bridge/acl/origin.hpp"

#include <algorithm>

namespace korvandel::acl {

origin_classifier::origin_classifier(std::vector<std::string> own_schemes) : own_schemes_(std::move(own_schemes)) {
  if (auto parsed = url::parse(base_url)) base_ = std::move(*parsed);
}

origin origin_classifier::classify(std::string_view origin_url) const {
  auto parsed = url::parse(origin_url);
  if (!parsed) return {};  // remote, and no URL to match any pattern against
  const url::url& u = *parsed;
  // Without a parsed base, only an owned scheme can make an origin local.
  if (base_) {
    if (u.scheme() == base_->scheme() && u.has_host() && u.hostname() == base_->hostname()) return {true, {}};
    if (url::can_make_relative(*base_, u)) return {true, {}};
  }
  if (std::find(own_schemes_.begin(), own_schemes_.end(), u.scheme()) != own_schemes_.end()) return {true, {}};
  return {false, std::move(*parsed)};
}

}  // namespace korvandel::acl
