/*
 * Converts geometry and colours between the page's JSON and the platform's types. Incoming values
 * pass through `unwrap`, which separates the unit from the number or pair it wraps, and are kept
 * in that unit because the scale factor is not known while parsing. The `logical` methods convert
 * later, once the caller has a window's scale. Outgoing positions and sizes are rounded to
 * integers and not rescaled. Parse failures come back as text fit for an argument error.
 */
#include "commands/window/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/window_config.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::window {
namespace {

using json = nlohmann::json;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t whole(double v) { return std::llround(v); }

double to_logical(unit kind, double v, double scale_factor) {
  // A scale of zero or less leaves the value as it is, which avoids dividing by zero. Otherwise a
  // physical 800 at scale 2 becomes a logical 400.
  if (kind == unit::logical || scale_factor <= 0) return v;
  return v / scale_factor;
}

// The one member of a wrapped value: its unit and the value it wraps.
result<std::pair<unit, const json*>> unwrap(const json& value, std::string_view what) {
  // Exactly one member is required, so both {} and an object carrying both units are rejected.
  if (!value.is_object() || value.size() != 1) return fail(json_text::invalid_type(value, what));
  const auto member = value.begin();
  const std::string& key = member.key();
  // The result points into `value` instead of copying, so the caller must keep that JSON alive
  // while using it.
  const json& inner = member.value();
  if (key == "Logical") return std::pair{unit::logical, &inner};
  if (key == "Physical") return std::pair{unit::physical, &inner};
  return fail("unknown variant `" + key + "`, expected `Physical` or `Logical`");
}

result<double> number_field(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  // Integers pass as well as fractions. A null member counts as present with the wrong type, not
  // as missing.
  if (!it->is_number()) return fail(json_text::invalid_type(*it, "f64"));
  return it->get<double>();
}

// The two named numbers of {width, height} or {x, y}.
result<std::pair<double, double>> pair_of(const json& object, const char* first, const char* second,
                                          std::string_view what) {
  if (!object.is_object()) return fail(json_text::invalid_type(object, what));
  // The members are checked in order, so when both are bad only the first is reported. Extra
  // members are ignored.
  auto a = number_field(object, first);
  if (!a) return forward_error(a);
  auto b = number_field(object, second);
  if (!b) return forward_error(b);
  return std::pair{*a, *b};
}

}  // namespace

json position_json(platform::position p) { return {{"x", whole(p.x)}, {"y", whole(p.y)}}; }

json size_json(platform::size s) {
  // Clamping follows rounding, so a width of -3 is answered as 0.
  return {{"width", std::max<std::int64_t>(0, whole(s.width))}, {"height", std::max<std::int64_t>(0, whole(s.height))}};
}

// The scale factor is passed on unrounded, since values such as 1.25 are meaningful.
json monitor_json(const platform::monitor& m) {
  return {
      {"name", m.name ? json(*m.name) : json(nullptr)},
      {"size", size_json(m.full_size)},
      {"position", position_json(m.origin)},
      {"workArea", {{"position", position_json(m.work_area_position)}, {"size", size_json(m.work_area_size)}}},
      {"scaleFactor", m.scale_factor},
  };
}

json monitor_json(const std::optional<platform::monitor>& m) { return m ? monitor_json(*m) : json(nullptr); }

bool monitor_contains(const platform::monitor& m, platform::position point) {
  // The left and top edges are inside, the right and bottom ones outside. With an origin x of 0
  // and a width of 1920, x = 1920 belongs to a monitor starting there, so neighbours never both
  // claim a point.
  return point.x >= m.origin.x && point.x < m.origin.x + m.full_size.width && point.y >= m.origin.y &&
         point.y < m.origin.y + m.full_size.height;
}

platform::size wrapped_size::logical(double scale_factor) const {
  return {to_logical(kind, value.width, scale_factor), to_logical(kind, value.height, scale_factor)};
}

platform::position wrapped_position::logical(double scale_factor) const {
  return {to_logical(kind, value.x, scale_factor), to_logical(kind, value.y, scale_factor)};
}

double wrapped_length::logical(double scale_factor) const { return to_logical(kind, value, scale_factor); }

// {"Physical": {"width": 800, "height": 600}} becomes kind physical with the value 800 by 600;
// nothing is scaled yet.
result<wrapped_size> to_wrapped_size(const json& value) {
  auto wrapped = unwrap(value, "enum Size");
  if (!wrapped) return forward_error(wrapped);
  auto numbers = pair_of(*wrapped->second, "width", "height", "a size");
  if (!numbers) return forward_error(numbers);
  return wrapped_size{wrapped->first, {numbers->first, numbers->second}};
}

result<wrapped_position> to_wrapped_position(const json& value) {
  auto wrapped = unwrap(value, "enum Position");
  if (!wrapped) return forward_error(wrapped);
  auto numbers = pair_of(*wrapped->second, "x", "y", "a position");
  if (!numbers) return forward_error(numbers);
  return wrapped_position{wrapped->first, {numbers->first, numbers->second}};
}

result<wrapped_length> to_wrapped_length(const json& value) {
  auto wrapped = unwrap(value, "enum PixelUnit");
  if (!wrapped) return forward_error(wrapped);
  // A length wraps a bare number, so the object check in `pair_of` does not apply and the type is
  // checked here.
  if (!wrapped->second->is_number()) return fail(json_text::invalid_type(*wrapped->second, "f64"));
  return wrapped_length{wrapped->first, wrapped->second->get<double>()};
}

result<platform::rgba> to_rgba(const json& value) {
  // Parsing is shared with the window configuration, so both accept the same colour forms; only
  // the result type changes here.
  auto color = korvandel::app::read_color(value);
  if (!color) return forward_error(color);
  return platform::rgba{color->red, color->green, color->blue, color->alpha};
}

}  // namespace korvandel::commands::window
