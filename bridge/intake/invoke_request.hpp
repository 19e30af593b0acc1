#pragma once
// What either transport produces from a page's call and the dispatcher consumes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/url.hpp"

namespace korvandel::bridge {

// Request headers in arrival order; names compare without regard to case.
class header_list {
 public:
  header_list() = default;
  explicit header_list(std::vector<std::pair<std::string, std::string>> entries) : entries_(std::move(entries)) {}

  void add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }
  // The first value of that name, if any.
  [[nodiscard]] std::optional<std::string_view> find(std::string_view name) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  // The entries, moved out; the list is left empty.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> release() { return std::move(entries_); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

using raw_bytes = std::vector<std::uint8_t>;

// Arguments may nest arrays and objects this deep and no deeper. Far above any real call,
// and low enough that copying or writing out a value recurses harmlessly.
inline constexpr std::size_t max_argument_depth = 256;

// The refusal of arguments nested deeper than `max_argument_depth`.
std::string too_deep_text(std::string_view command);

// The arguments: a JSON value, or the raw bytes of an octet-stream body.
using invoke_body = std::variant<nlohmann::json, raw_bytes>;

struct invoke_request {
  std::string command;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  url::url origin;
  invoke_body body;
  header_list headers;
  std::string invoke_key;
  // Set when the intake refused the arguments before any command may see them (nested too
  // deeply; the body is then empty). The dispatcher answers with it once the key checks out,
  // so a caller without the key learns nothing.
  std::optional<std::string> refusal;
};

}  // namespace korvandel::bridge
