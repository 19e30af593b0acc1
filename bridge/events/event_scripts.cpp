/*
 * Builds the two JavaScript texts of the event system as self-invoking functions, so their
 * constants stay out of the page's global scope. One script records a listener in the page, the
 * other calls the page's dispatch function. Event names enter as escaped single-quoted literals,
 * the target as JSON text and the payload through JSON.parse.
 */
#include "bridge/events/event_scripts.hpp"

#include <nlohmann/json.hpp>

#include "bridge/js/page_script_sources.hpp"
#include "bridge/js/script_template.hpp"

namespace korvandel::bridge::events {

namespace {

std::string quoted(std::string_view text) { return "'" + escape_single_quoted(text) + "'"; }

}  // namespace

std::string listen_script(std::string_view event, std::uint32_t id, const event_target& target,
                          std::uint32_t handler_id) {
  // Escaping to ASCII keeps every character of the label readable inside the script, whatever the
  // text holds.
  const std::string target_json = to_json(target).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  const std::string name = quoted(event);
  std::string script;
  script.reserve(512 + target_json.size());
  script += "(function () {";
  script += " if (window.__internal_unstable_listeners_object_id__ === undefined) {";
  script += " Object.defineProperty(window, '__internal_unstable_listeners_object_id__',";
  script += " { value: Object.create(null) }); }";
  script += " const listeners = window.__internal_unstable_listeners_object_id__;";
  // With no prototype, a name such as "constructor" finds nothing inherited, so the undefined test
  // holds for it too.
  script += " if (listeners[" + name + "] === undefined) { listeners[" + name + "] = Object.create(null); }";
  // Properties defined this way are read-only and hidden from enumeration by default; configurable
  // lets the entry be deleted or defined again later.
  script += " Object.defineProperty(listeners[" + name + "], '" + std::to_string(id) +
            "', { value: { target: " + target_json + ", handlerId: " + std::to_string(handler_id) +
            " }, configurable: true });";
  script += " })();";
  return script;
}

std::string emit_script(std::string_view event, std::string_view payload_json, const std::vector<std::uint32_t>& ids) {
  // Ids 3 and 7 give "[3,7]"; with no ids the list is "[]" and dispatch is still called.
  std::string list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += ",";
    list += std::to_string(ids[i]);
  }
  list += "]";
  std::string script;
  script.reserve(200 + event.size() + payload_json.size() + list.size());
  script += "(function () { const dispatch = window.__internal_unstable_listeners_function_id__;";
  script += " if (dispatch) { dispatch({ event: " + quoted(event) + ", payload: ";
  // Through JSON.parse, so that the value is exactly the JSON's: an object literal would
  // read a "__proto__" key as the object's prototype instead of a member.
  script += json_parse_expression(payload_json);
  script += " }, " + list + "); } })();";
  return script;
}

}  // namespace korvandel::bridge::events
