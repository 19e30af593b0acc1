/*
 * Turns the JSON options of a notification into the typed `options` struct, or into an error text
 * that names the member at fault. Text input is parsed, then scanned for repeated keys, then
 * handed to the same reader that serves already parsed values. That reader pulls members one at a
 * time through `object_reader` and small converters, and the first failure ends the whole read, so
 * the order of reads decides which error a caller sees. Paths are passed down as strings so that
 * nested errors stay precise; no state outlives a call.
 */
#include "commands/notification/options.hpp"

#include <array>
#include <set>
#include <utility>

#include "bridge/args/arguments.hpp"
#include "support/url.hpp"

namespace korvandel::commands::notification {
namespace {

using json = nlohmann::json;
namespace args = bridge::args;

// Failures name the member they are about: "`schedule.at.date`: ...".
error at(std::string_view path, std::string_view detail) {
  return error("`" + std::string(path) + "`: " + std::string(detail));
}

// An empty path stands for the root object, so its members are named `title` and not `.title`;
// deeper ones become `schedule.at.date`.
std::string join(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

// An object's members by key: null and absent members read as absent.
class object_reader {
 public:
  // Keeps a reference to `object`, not a copy, so the JSON value must outlive the reader. Callers
  // check that it is an object first: `find` on any other JSON type reports every key as absent,
  // which would hide a type error.
  object_reader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

  // Has three outcomes: an error when the converter refuses the value, an empty optional when the
  // key is absent or null, and otherwise the converted value. Converters know nothing of paths;
  // the path is put in front of their message here.
  template <class T>
  result<std::optional<T>> optional(std::string_view key, const args::converter<T>& convert) const {
    const auto it = object_.find(std::string(key));
    if (it == object_.end() || it->is_null()) return std::optional<T>{};
    auto value = convert(*it);
    if (!value) return unexpected(at(join(path_, key), value.error().message));
    return std::optional<T>(std::move(*value));
  }

  // Built on `optional`, so an explicit null counts as missing too. A missing `date` under
  // `schedule.at` gives "missing field `schedule.at.date`".
  template <class T>
  result<T> required(std::string_view key, const args::converter<T>& convert) const {
    auto value = optional<T>(key, convert);
    if (!value) return forward_error(value);
    if (!*value) return fail("missing field `" + join(path_, key) + "`");
    return std::move(**value);
  }

  // Absent and null both read as false; a value that `to_bool` refuses is still an error.
  result<bool> flag(std::string_view key) const {
    auto value = optional<bool>(key, args::to_bool);
    if (!value) return forward_error(value);
    return value->value_or(false);
  }

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  const json& object_;
  std::string path_;
};

// Unpacks a result into `target`, or returns its error from the enclosing function.
#define KORVANDEL_READ(target, expression)                               \
  do {                                                                   \
    auto read_value_ = (expression);                                     \
    if (!read_value_) return forward_error(read_value_); \
    (target) = std::move(*read_value_);                                  \
  } while (false)

// The member `key` of an object; nullptr when absent or null.
const json* member(const json& object, const char* key) {
  // The pointer leads into `object` and is valid only while that value lives unchanged.
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

result<void> expect_object(const json& value, std::string_view path, std::string_view what) {
  if (value.is_object()) return {};
  const std::string detail = args::invalid_type(value, what);
  if (path.empty()) return fail(detail);
  return unexpected(at(path, detail));
}

// `path` already carries the index, so a second attachment without an id fails with "missing field
// `attachments[1].id`".
result<attachment> read_attachment(const json& value, const std::string& path) {
  if (auto ok = expect_object(value, path, "an attachment object"); !ok) return forward_error(ok);
  const object_reader r(value, path);
  attachment out;
  KORVANDEL_READ(out.id, r.required<std::string>("id", args::to_string));
  std::string text;
  KORVANDEL_READ(text, r.required<std::string>("url", args::to_string));
  // What is kept is the parser's serialised form, not the text as sent, so the stored URL can
  // differ in spelling from the input. The error quotes the original text through `dump`, which
  // adds the quotes and escapes.
  auto parsed = url::parse(text);
  if (!parsed)
    return unexpected(at(join(path, "url"), "invalid URL " + json(text).dump() + ": " + parsed.error().message));
  out.url = parsed->href();
  return out;
}

// One bad item fails the whole list; no partial list is returned. Indexes in the paths count from
// zero.
result<std::vector<attachment>> read_attachments(const json& value, const std::string& path) {
  if (!value.is_array()) return unexpected(at(path, args::invalid_type(value, "a sequence")));
  std::vector<attachment> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto item = read_attachment(value[i], path + "[" + std::to_string(i) + "]");
    if (!item) return forward_error(item);
    out.push_back(std::move(*item));
  }
  return out;
}

// The message has no path of its own because `object_reader` adds it, giving "`schedule.at.date`:
// invalid date ...".
result<rfc3339::date_time> to_date(const json& value) {
  auto text = args::to_string(value);
  if (!text) return forward_error(text);
  auto parsed = rfc3339::parse(*text);
  if (!parsed) return fail("invalid date " + value.dump() + ": " + parsed.error().message);
  return *parsed;
}

// Names are compared exactly, so "Day" is refused. A new unit needs a row here, the new array size
// and a place in the error text below.
result<repeat_unit> to_repeat_unit(const json& value) {
  auto text = args::to_string(value);
  if (!text) return forward_error(text);
  static constexpr std::array<std::pair<std::string_view, repeat_unit>, 9> units{{
      {"year", repeat_unit::year},
      {"month", repeat_unit::month},
      {"twoweeks", repeat_unit::two_weeks},
      {"twoWeeks", repeat_unit::two_weeks},  // the page-side API's spelling
      {"week", repeat_unit::week},
      {"day", repeat_unit::day},
      {"hour", repeat_unit::hour},
      {"minute", repeat_unit::minute},
      {"second", repeat_unit::second},
  }};
  for (const auto& [name, unit] : units) {
    if (*text == name) return unit;
  }
  return fail("unknown variant " + value.dump() +
              ", expected one of `year`, `month`, `twoweeks`, `week`, `day`, `hour`, `minute`, `second`");
}

// Splits wrong type from wrong range: 2.5 or "3" gets the type message, while 256 gets the range
// message. The bound of 255 is checked before the cast, so the narrowing cannot drop bits.
result<std::uint8_t> to_count(const json& value) {
  if (!value.is_number_integer() && !value.is_number_unsigned()) return fail(args::invalid_type(value, "u8"));
  auto n = args::to_u32(value);
  if (!n || *n > 255) return fail("invalid value: integer `" + value.dump() + "`, expected u8");
  return static_cast<std::uint8_t>(*n);
}

// The schedule is an object with a single key that selects the variant, as in {"every":
// {"interval": "day", "count": 2}}. The key also becomes part of the path for errors inside the
// body.
result<schedule> read_schedule(const json& value) {
  const std::string path = "schedule";
  if (auto ok = expect_object(value, path, "a schedule object"); !ok) return forward_error(ok);
  // Counts raw members, so unlike elsewhere a null is not treated as absent: {"at": {...},
  // "every": null} has size 2 and is refused. The check also guarantees that `begin()` below
  // points at a real member.
  if (value.size() != 1) {
    return unexpected(at(path, "expected exactly one of `at`, `interval`, `every`"));
  }
  const auto first = value.begin();
  const std::string form = first.key();
  const json& body = first.value();
  const std::string form_path = join(path, form);
  if (form != "at" && form != "interval" && form != "every") {
    return unexpected(at(path, "unknown variant `" + form + "`, expected one of `at`, `interval`, `every`"));
  }
  if (auto ok = expect_object(body, form_path, "an object"); !ok) return forward_error(ok);
  const object_reader r(body, form_path);

  if (form == "at") {
    schedule_at out;
    KORVANDEL_READ(out.date, r.required<rfc3339::date_time>("date", to_date));
    KORVANDEL_READ(out.repeating, r.flag("repeating"));
    KORVANDEL_READ(out.allow_while_idle, r.flag("allowWhileIdle"));
    return schedule(out);
  }
  if (form == "interval") {
    schedule_interval out;
    // Declared outside the reader `c` because `c` only refers to it. The key `interval` appears
    // twice in the nesting, so a bad hour is reported at `schedule.interval.interval.hour`.
    json components;
    KORVANDEL_READ(components, r.required<json>("interval", args::to_json));
    const std::string components_path = join(form_path, "interval");
    if (auto ok = expect_object(components, components_path, "an object"); !ok) {
      return forward_error(ok);
    }
    const object_reader c(components, components_path);
    KORVANDEL_READ(out.year, c.optional<std::int32_t>("year", args::to_i32));
    KORVANDEL_READ(out.month, c.optional<std::int32_t>("month", args::to_i32));
    KORVANDEL_READ(out.day, c.optional<std::int32_t>("day", args::to_i32));
    KORVANDEL_READ(out.weekday, c.optional<std::int32_t>("weekday", args::to_i32));
    KORVANDEL_READ(out.hour, c.optional<std::int32_t>("hour", args::to_i32));
    KORVANDEL_READ(out.minute, c.optional<std::int32_t>("minute", args::to_i32));
    KORVANDEL_READ(out.second, c.optional<std::int32_t>("second", args::to_i32));
    // Read from the outer body `r`, beside the components object and not inside it.
    KORVANDEL_READ(out.allow_while_idle, r.flag("allowWhileIdle"));
    return schedule(out);
  }
  // Only `every` can reach this point, since unknown forms were refused above.
  schedule_every out;
  KORVANDEL_READ(out.interval, r.required<repeat_unit>("interval", to_repeat_unit));
  KORVANDEL_READ(out.count, r.required<std::uint8_t>("count", to_count));
  KORVANDEL_READ(out.allow_while_idle, r.flag("allowWhileIdle"));
  return schedule(out);
}

result<json> to_object(const json& value) {
  if (!value.is_object()) return fail(args::invalid_type(value, "a map"));
  return value;
}

// The first key that appears twice in one object of `text`; a parse error of the text is
// left to the reader of the parsed value.
std::optional<std::string> repeated_key(std::string_view text) {
  // One set of keys for each object that is currently open. A key repeated in a nested or sibling
  // object is therefore no duplicate: {"id": 1, "extra": {"id": 2}} passes.
  std::vector<std::set<std::string>> seen;
  std::optional<std::string> repeated;
  const json::parser_callback_t check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      seen.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!seen.empty()) seen.pop_back();
    } else if (event == json::parse_event_t::key && !seen.empty() && !repeated) {
      auto key = parsed.get<std::string>();
      // `insert` reports false in its second member when the key was already there. For {"a": 1,
      // "a": 2} the second "a" is caught; later repeats are skipped because `repeated` is then
      // set.
      if (!seen.back().insert(key).second) repeated = std::move(key);
    }
    return true;
  };
  // The parse is run for its callbacks alone. The last argument turns exceptions off, so malformed
  // text ends quietly here.
  [[maybe_unused]] const json whole = json::parse(text.begin(), text.end(), check, false);
  return repeated;
}

}  // namespace

result<options> read_options(const json& value) {
  if (!value.is_object()) return fail(args::invalid_type(value, "a notification options object"));
  const object_reader r(value, "");
  options out;
  KORVANDEL_READ(out.id, r.optional<std::int32_t>("id", args::to_i32));
  KORVANDEL_READ(out.channel_id, r.optional<std::string>("channelId", args::to_string));
  KORVANDEL_READ(out.title, r.optional<std::string>("title", args::to_string));
  KORVANDEL_READ(out.body, r.optional<std::string>("body", args::to_string));
  // Not read through `r.optional`, which would put `schedule` in front of an error that already
  // carries its full path. Attachments are handled the same way below.
  if (const json* found = member(value, "schedule")) KORVANDEL_READ(out.when, read_schedule(*found));
  KORVANDEL_READ(out.large_body, r.optional<std::string>("largeBody", args::to_string));
  KORVANDEL_READ(out.summary, r.optional<std::string>("summary", args::to_string));
  KORVANDEL_READ(out.action_type_id, r.optional<std::string>("actionTypeId", args::to_string));
  KORVANDEL_READ(out.group, r.optional<std::string>("group", args::to_string));
  KORVANDEL_READ(out.group_summary, r.flag("groupSummary"));
  KORVANDEL_READ(out.sound, r.optional<std::string>("sound", args::to_string));
  // Read into a temporary because the field is a plain vector: when the key is absent it stays
  // empty.
  std::optional<std::vector<std::string>> lines;
  KORVANDEL_READ(lines, r.optional<std::vector<std::string>>("inboxLines", args::to_strings));
  if (lines) out.inbox_lines = std::move(*lines);
  KORVANDEL_READ(out.icon, r.optional<std::string>("icon", args::to_string));
  KORVANDEL_READ(out.large_icon, r.optional<std::string>("largeIcon", args::to_string));
  KORVANDEL_READ(out.icon_color, r.optional<std::string>("iconColor", args::to_string));
  if (const json* found = member(value, "attachments")) {
    KORVANDEL_READ(out.attachments, read_attachments(*found, "attachments"));
  }
  // When absent, `out.extra` keeps its default, an empty object, so it never holds null.
  std::optional<json> extra;
  KORVANDEL_READ(extra, r.optional<json>("extra", to_object));
  if (extra) out.extra = std::move(*extra);
  KORVANDEL_READ(out.ongoing, r.flag("ongoing"));
  KORVANDEL_READ(out.auto_cancel, r.flag("autoCancel"));
  KORVANDEL_READ(out.silent, r.flag("silent"));
  return out;
}

result<options> read_options_text(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return fail("the options are not JSON");
  // Runs before any type check and covers every depth, even objects under keys that `read_options`
  // ignores. It needs the text, and so costs a second parse.
  if (auto key = repeated_key(text)) return fail("duplicate field `" + *key + "`");
  return read_options(value);
}

#undef KORVANDEL_READ

}  // namespace korvandel::commands::notification
