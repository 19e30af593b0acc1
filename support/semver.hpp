#pragma once
// Semantic Versioning 2.0.0: parsing, canonical text and ordering.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::semver {

struct version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build-metadata identifiers, in order

  // Canonical text: major.minor.patch[-pre][+build].
  [[nodiscard]] std::string to_string() const;

  // Total order: precedence first; when equal, the build metadata decides
  // (none lowest, identifier by identifier, shorter list lower).
  friend std::strong_ordering operator<=>(const version& a, const version& b);
  friend bool operator==(const version& a, const version& b) { return (a <=> b) == 0; }
};

// Parses a complete version (no leading "v", no surrounding white space).
result<version> parse(std::string_view text);

// Semantic Versioning precedence alone (build metadata ignored).
std::strong_ordering compare_precedence(const version& a, const version& b);

}  // namespace korvandel::semver
