#pragma once
// Positions, sizes, monitors and colours as the page sees them. Answers are physical
// pixels with integer coordinates; what the page sends is wrapped to say its unit:
// {"Logical": {"width": 400, "height": 300}} or {"Physical": {...}}, and likewise with
// {x, y} for positions.
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::window {

// {x, y} and {width, height}, rounded to whole physical pixels (sizes never negative).
[[nodiscard]] nlohmann::json position_json(platform::position p);
[[nodiscard]] nlohmann::json size_json(platform::size s);
// {name, size, position, workArea: {position, size}, scaleFactor}; name null when the
// display has none.
[[nodiscard]] nlohmann::json monitor_json(const platform::monitor& m);
[[nodiscard]] nlohmann::json monitor_json(const std::optional<platform::monitor>& m);

// Whether the desktop point (physical) lies on the monitor.
[[nodiscard]] bool monitor_contains(const platform::monitor& m, platform::position point);

enum class unit { logical, physical };

struct wrapped_size {
  unit kind = unit::logical;
  platform::size value;
  // In logical pixels, for a window at `scale_factor`.
  [[nodiscard]] platform::size logical(double scale_factor) const;
};
struct wrapped_position {
  unit kind = unit::logical;
  platform::position value;
  [[nodiscard]] platform::position logical(double scale_factor) const;
};

// Readers for the wrapped forms; their failures are argument-error details.
[[nodiscard]] result<wrapped_size> to_wrapped_size(const nlohmann::json& value);
[[nodiscard]] result<wrapped_position> to_wrapped_position(const nlohmann::json& value);
// One wrapped length: {"Logical": 400} or {"Physical": 800}.
struct wrapped_length {
  unit kind = unit::logical;
  double value = 0;
  [[nodiscard]] double logical(double scale_factor) const;
};
[[nodiscard]] result<wrapped_length> to_wrapped_length(const nlohmann::json& value);

// A colour in any form a window entry accepts ("#rrggbb", [r, g, b], {red, ...}).
[[nodiscard]] result<platform::rgba> to_rgba(const nlohmann::json& value);

}  // namespace korvandel::commands::window
