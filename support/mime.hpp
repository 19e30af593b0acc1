#pragma once
// MIME types as the WHATWG MIME Sniffing Standard parses and serialises them.
// Input bytes are taken as code points U+0000 to U+00FF (isomorphic decoding).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvandel::mime {

struct mime_type {
  std::string type;                                             // lower case
  std::string subtype;                                          // lower case
  std::vector<std::pair<std::string, std::string>> parameters;  // names lower case, in order

  [[nodiscard]] std::string essence() const { return type + "/" + subtype; }
  // "serialize a MIME type": values quoted when they are not token text.
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const mime_type&, const mime_type&) = default;
};

// "parse a MIME type": nullopt means failure.
std::optional<mime_type> parse(std::string_view input);

}  // namespace korvandel::mime
