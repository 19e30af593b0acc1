#pragma once
// The options object of `notify`, read with its types. Every key is optional; keys not
// listed are ignored, JSON null means absent, and a key given twice is an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "support/rfc3339.hpp"

namespace korvandel::commands::notification {

struct attachment {
  std::string id;
  std::string url;  // an absolute URL, as serialised by the URL parser
};

// Shown at a date.
struct schedule_at {
  rfc3339::date_time date;
  bool repeating = false;
  bool allow_while_idle = false;
};

// Repeats at the given calendar components.
struct schedule_interval {
  std::optional<std::int32_t> year, month, day, weekday, hour, minute, second;
  bool allow_while_idle = false;
};

enum class repeat_unit { year, month, two_weeks, week, day, hour, minute, second };

// Repeats every `count` units.
struct schedule_every {
  repeat_unit interval = repeat_unit::day;
  std::uint8_t count = 0;
  bool allow_while_idle = false;
};

using schedule = std::variant<schedule_at, schedule_interval, schedule_every>;

struct options {
  std::optional<std::int32_t> id;
  std::optional<std::string> channel_id, title, body;
  std::optional<schedule> when;  // the `schedule` key
  std::optional<std::string> large_body, summary, action_type_id, group;
  bool group_summary = false;
  std::optional<std::string> sound;
  std::vector<std::string> inbox_lines;
  std::optional<std::string> icon, large_icon, icon_color;
  std::vector<attachment> attachments;
  nlohmann::json extra = nlohmann::json::object();
  bool ongoing = false;
  bool auto_cancel = false;
  bool silent = false;
};

// Reads a parsed options value. Its failure text is the detail of the argument error.
result<options> read_options(const nlohmann::json& value);

// Reads options from JSON text, refusing a key that appears twice in any object of it
// (a parsed value has already lost the earlier of the two).
result<options> read_options_text(std::string_view text);

}  // namespace korvandel::commands::notification
