/*
 * Builds the JavaScript text that hands channel messages to the page. Inline messages and the end
 * marker are each one runCallback call with different object members; a queued message wraps that
 * call in an invoke that fetches the data first. The index is written into the script, so it stays
 * with its message whichever fetch is answered first.
 */
#include "bridge/channels/channel_scripts.hpp"

#include "bridge/js/page_script_sources.hpp"
#include "bridge/js/page_scripts.hpp"
#include "bridge/js/script_template.hpp"

namespace korvandel::bridge::channels {

namespace {

// The fields are pasted in as JavaScript source, so callers must pass finished object members,
// such as "end: true, index: 3".
std::string run_callback(std::uint32_t channel_id, std::string_view fields) {
  std::string script = "window.__ORBEL_INTERNALS__.runCallback(";
  script += std::to_string(channel_id);
  script += ", { ";
  script += fields;
  script += " });";
  return script;
}

}  // namespace

std::string json_message_script(std::uint32_t channel_id, std::uint32_t index, std::string_view json) {
  // Through JSON.parse, as events do, so that every key arrives as a member.
  std::string fields = "message: ";
  fields += json_parse_expression(json);
  fields += ", index: " + std::to_string(index);
  return run_callback(channel_id, fields);
}

std::string bytes_message_script(std::uint32_t channel_id, std::uint32_t index,
                                 const std::vector<std::uint8_t>& bytes) {
  std::string fields = "message: new Uint8Array([";
  // A byte takes at most four characters, as in "255,", and 32 more cover the closing text and a
  // ten-digit index.
  fields.reserve(fields.size() + bytes.size() * 4 + 32);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) fields += ',';
    fields += std::to_string(bytes[i]);
  }
  fields += "]).buffer, index: " + std::to_string(index);
  return run_callback(channel_id, fields);
}

std::string fetch_message_script(std::uint32_t channel_id, std::uint32_t index, std::uint32_t data_id) {
  std::string script = "window.__ORBEL_INTERNALS__.invoke('";
  script += fetch_channel_data_command;
  script += "', null, { headers: { 'Orbel-Channel-Id': '" + std::to_string(data_id) + "' } })";
  script += ".then(function (response) { " +
            run_callback(channel_id, "message: response, index: " + std::to_string(index)) + " })";
  // Chained after then, so it also logs an error thrown by the callback itself.
  script += ".catch(function (e) { console.error(e); });";
  return script;
}

// After messages 0, 1 and 2 the count is 3, one past the last index.
std::string end_script(std::uint32_t channel_id, std::uint32_t message_count) {
  return run_callback(channel_id, "end: true, index: " + std::to_string(message_count));
}

std::string_view channel_class_script() { return sources::channel_js; }

}  // namespace korvandel::bridge::channels
