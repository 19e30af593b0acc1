/*
 * Answers questions about the application and carries out application-wide actions for the page.
 * The command set pairs command names with handlers that take the call and return a JSON reply or
 * a failure. Facts come straight from the configuration or the binary's marker, while showing and
 * hiding are posted to the platform and waited for. Handlers for actions that this platform lacks
 * still check their argument first, so a malformed call gets the argument's error and a
 * well-formed one learns that the action is unavailable.
 */
#include "commands/app/app_commands.hpp"

#include "app/app_state.hpp"
#include "app/config.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/app/bundle_type.hpp"
#include "commands/app/command_list.hpp"
#include "commands/image/image.hpp"

namespace korvandel::commands::app {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::reply;
namespace args = bridge::args;

// Used as both width and height of the default icon, so the stored pixels must form a 32 by 32
// image: 32 * 32 * 4 = 4096 bytes of RGBA.
constexpr std::uint32_t icon_side = 32;

reply value(json v) { return reply(std::move(v)); }

// Shows or hides every window of the application: this platform has no application-wide
// hide, so the application is shown or hidden through its windows.
result<reply> show_all(const call& c, platform::window_action action) {
  auto done = c.app.platform().post_and_wait([&c, action]() -> result<void> {
    for (const auto& label : c.app.windows().window_labels()) {
      auto acted = c.app.platform().act_on_window(label, action);
      // The first failure ends the loop and nothing is rolled back: if the second of three windows
      // fails, the first stays changed and the third is not touched.
      if (!acted) return acted;
    }
    return {};
  });
  // Two results are nested here: the outer one fails when the work could not be run, the inner one
  // when a window action failed.
  if (!done) return forward_error(done);
  if (!*done) return forward_error(*done);
  return value(nullptr);
}

// Replies with null when the application has no icon. Otherwise each call puts a new image into
// the table of the calling webview and replies with its id, not with the pixels.
result<reply> default_window_icon(const call& c) {
  const auto& pixels = c.app.state()->ctx.default_window_icon;
  if (pixels.empty()) return value(nullptr);
  auto id = image::webview_table(c).insert(std::make_shared<image::image>(pixels, icon_side, icon_side));
  if (!id) return forward_error(id);
  return value(*id);
}

// Null is valid and gives an empty optional. A string outside the two names is quoted in the
// error, as in `unknown variant "blue"`, and any other JSON type gets the type error.
result<std::optional<std::string>> to_theme(const json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string() && (v == "light" || v == "dark")) return std::optional<std::string>(v.get<std::string>());
  if (v.is_string()) return fail("unknown variant " + v.dump() + ", expected `light` or `dark`");
  return fail(args::invalid_type(v, "a theme"));
}

result<reply> set_app_theme(const call& c) {
  auto theme = args::optional<std::optional<std::string>>(c, "theme", to_theme);
  if (!theme) return forward_error(theme);
  return fail("setting the application theme is not available on this platform");
}

result<reply> set_dock_visibility(const call& c) {
  auto visible = args::required<bool>(c, "visible", args::to_bool);
  if (!visible) return forward_error(visible);
  return fail("the dock icon is not available on this platform");
}

result<std::vector<std::uint8_t>> to_uuid(const json& v) {
  auto bytes = args::to_bytes(v);
  if (!bytes) return bytes;
  // The bytes are converted first, so a bad element is reported before a wrong length; 15 good
  // bytes give "invalid length 15".
  if (bytes->size() != 16)
    return fail("invalid length " + std::to_string(bytes->size()) + ", expected an array of length 16");
  return bytes;
}

// Dashes go before bytes 4, 6, 8 and 10, which groups the 32 digits of a 16-byte value as
// 8-4-4-4-12. A byte 0xAB gives `a` from its high half and `b` from its low half.
std::string uuid_text(const std::vector<std::uint8_t>& b) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

// Webviews here use the default persistent store or an ephemeral one; neither has an
// identifier, so there are no identified data stores to list or remove.
result<reply> fetch_data_store_identifiers(const call&) { return value(json::array()); }

result<reply> remove_data_store(const call& c) {
  auto uuid = args::required<std::vector<std::uint8_t>>(c, "uuid", to_uuid);
  if (!uuid) return forward_error(uuid);
  return fail("no data store with identifier " + uuid_text(*uuid));
}

}  // namespace

korvandel::app::command_set command_set() {
  using korvandel::app::execution;
  korvandel::app::command_set set;
  set.name = std::string(name);
  const auto sync = execution::synchronous;
  const auto async = execution::asynchronous;
  // These names must match the shared command list, which the permissions are built from. Of its
  // 15 entries 13 have a handler here; the other two are those in `declined`.
  set.commands = {
      {"name", sync, [](const call& c) -> result<reply> { return value(c.app.config().product_name); }},
      {"version", sync, [](const call& c) -> result<reply> { return value(c.app.config().version); }},
      {"identifier", sync, [](const call& c) -> result<reply> { return value(c.app.config().identifier); }},
      {"orbel_version", sync, [](const call&) -> result<reply> { return value(std::string(bridge_version)); }},
      {"bundle_type", sync, [](const call&) -> result<reply> { return value(bundle_type_of(read_bundle_marker())); }},
      {"supports_multiple_windows", sync, [](const call&) -> result<reply> { return value(true); }},
      {"app_show", sync, [](const call& c) { return show_all(c, platform::window_action::show); }},
      {"app_hide", sync, [](const call& c) { return show_all(c, platform::window_action::hide); }},
      {"default_window_icon", sync, default_window_icon},
      {"set_app_theme", async, set_app_theme},
      {"set_dock_visibility", async, set_dock_visibility},
      {"fetch_data_store_identifiers", async, fetch_data_store_identifiers},
      {"remove_data_store", async, remove_data_store},
  };
  return set;
}

}  // namespace korvandel::commands::app
