/*
 * Turns the JSON in which pages describe menu items into typed descriptions, without creating any
 * item. parse_description tries the possible shapes in a fixed order and takes the first that
 * fits; a submenu's items lead back through parse_descriptions, so nesting is handled by
 * recursion. A shape that does not fit discards its own error, which is why a misfit ends in one
 * general message. parse_new_options has a single shape and reports the error of the member that
 * failed.
 */
#include "commands/menu/descriptions.hpp"

#include <utility>

#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel_id.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::menu {
namespace {

using json = nlohmann::json;
namespace args = bridge::args;

constexpr const char* no_shape = "data did not match any variant of untagged enum MenuItemPayloadKind";

// An optional member: absent and null leave `out` empty; a value `read` refuses fails.
template <class T, class F>
result<void> optional_member(const json& object, const char* key, F read, std::optional<T>& out) {
  // A missing key and an explicit null are the same here, so `out` keeps its empty state and
  // readers never see null.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  auto value = read(*it);
  if (!value) return forward_error(value);
  out = std::move(*value);
  return {};
}

// A required member: absent fails too.
template <class T, class F>
result<void> required_member(const json& object, const char* key, F read, T& out) {
  // Only absence is handled here. A null is handed to `read`, which decides whether it is
  // acceptable.
  const auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  auto value = read(*it);
  if (!value) return forward_error(value);
  out = std::move(*value);
  return {};
}

result<item_fields> fields_of(const json& o) {
  item_fields f;
  // The braced list runs every read, left to right, before the loop looks at the results. The
  // first failure in that order is returned, so a missing `text` is reported ahead of a bad `id`,
  // and the partly filled `f` is dropped.
  for (auto read :
       {required_member(o, "text", args::to_string, f.text), optional_member(o, "id", args::to_string, f.id),
        optional_member(o, "enabled", args::to_bool, f.enabled),
        optional_member(o, "accelerator", args::to_string, f.accelerator),
        optional_member(o, "handler", bridge::channels::to_channel_id, f.handler)}) {
    if (!read) return forward_error(read);
  }
  return f;
}

// The shapes, each answering nothing when the value does not fit it.
std::optional<existing_item> as_existing(const json& v) {
  // The only shape that is an array, [rid, kind], so it cannot be confused with the object shapes.
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto rid = args::to_u32(v[0]);
  auto kind = to_item_kind(v[1]);
  if (!rid || !kind) return std::nullopt;
  return existing_item{*rid, *kind};
}

// Recognised by `item`. Here `text` is optional, while it is required in the other object shapes.
std::optional<predefined_description> as_predefined(const json& v) {
  predefined_description d;
  if (!required_member(v, "item", parse_predefined, d.item) || !optional_member(v, "text", args::to_string, d.text))
    return std::nullopt;
  return d;
}

std::optional<check_description> as_check(const json& v) {
  check_description d;
  auto fields = fields_of(v);
  // The test on `fields` comes first so that nothing is read from a failed result.
  if (!fields || !required_member(v, "checked", args::to_bool, d.checked)) return std::nullopt;
  d.fields = std::move(*fields);
  return d;
}

std::optional<icon_description> as_icon(const json& v) {
  icon_description d;
  auto fields = fields_of(v);
  if (!fields || !required_member(v, "icon", parse_icon, d.icon)) return std::nullopt;
  d.fields = std::move(*fields);
  return d;
}

// One nested item that cannot be parsed makes `items` fail, and with it the whole submenu shape.
std::optional<submenu_description> as_submenu(const json& v) {
  submenu_description d;
  if (!required_member(v, "text", args::to_string, d.text) ||
      !required_member(v, "items", parse_descriptions, d.items) || !optional_member(v, "id", args::to_string, d.id) ||
      !optional_member(v, "enabled", args::to_bool, d.enabled) || !optional_member(v, "icon", parse_icon, d.icon))
    return std::nullopt;
  return d;
}

std::optional<plain_description> as_plain(const json& v) {
  auto fields = fields_of(v);
  if (!fields) return std::nullopt;
  return plain_description{std::move(*fields)};
}

}  // namespace

result<item_description> parse_description(const json& value) {
  if (auto existing = as_existing(value)) return item_description{*existing};
  // From here on the value is an object, which the member lookups in the shapes below expect.
  if (!value.is_object()) return fail(no_shape);
  // The order decides between overlapping shapes. An object with both a valid `checked` and a
  // valid `icon` becomes a check item.
  if (auto predefined = as_predefined(value)) return item_description{std::move(*predefined)};
  if (auto check = as_check(value)) return item_description{std::move(*check)};
  if (auto icon = as_icon(value)) return item_description{std::move(*icon)};
  if (auto submenu = as_submenu(value)) return item_description{std::move(*submenu)};
  // Last because it asks for little more than `text` and ignores members it does not know: tried
  // earlier, it would take {"text":"Wrap","checked":true} as a plain item and lose the check mark.
  if (auto plain = as_plain(value)) return item_description{std::move(*plain)};
  return fail(no_shape);
}

// Keeps the order of the input and is all or nothing: the first element that fails discards those
// already parsed. An empty array gives an empty list.
result<std::vector<item_description>> parse_descriptions(const json& value) {
  if (!value.is_array()) return fail(json_text::invalid_type(value, "a sequence"));
  std::vector<item_description> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto description = parse_description(element);
    if (!description) return forward_error(description);
    out.push_back(std::move(*description));
  }
  return out;
}

// Every member is optional, so {} is valid and leaves all of them empty. Whether the given ones
// suit the kind of object being made is not checked here.
result<new_options> parse_new_options(const json& value) {
  if (!value.is_object()) return fail(json_text::invalid_type(value, "struct NewOptions"));
  new_options o;
  for (auto read :
       {optional_member(value, "id", args::to_string, o.id), optional_member(value, "text", args::to_string, o.text),
        optional_member(value, "enabled", args::to_bool, o.enabled),
        optional_member(value, "checked", args::to_bool, o.checked),
        optional_member(value, "accelerator", args::to_string, o.accelerator),
        optional_member(value, "item", parse_predefined, o.item), optional_member(value, "icon", parse_icon, o.icon),
        optional_member(value, "items", parse_descriptions, o.items)}) {
    if (!read) return forward_error(read);
  }
  return o;
}

}  // namespace korvandel::commands::menu
