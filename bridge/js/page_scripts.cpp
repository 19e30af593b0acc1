/*
 * Fills the embedded script templates and puts together the list of scripts a webview runs.
 * make_launch_scripts creates the invoke key and the transport script that carries it;
 * webview_scripts then takes a finished transport text from its options and places it among the
 * others. Small scripts are rendered first and inserted into larger ones as code. The order of the
 * list matters, because later scripts build on what earlier ones set up.
 */
#include "bridge/js/page_scripts.hpp"

#include "bridge/js/page_script_sources.hpp"
#include "bridge/js/script_template.hpp"
#include "support/random.hpp"
#include "support/z85.hpp"

namespace korvandel::bridge {

namespace {

// Z85 turns each 4 bytes into 5 characters, so the count must be a multiple of 4; 16 bytes give a
// key of 20 characters.
constexpr std::size_t invoke_key_bytes = 16;

// The function gives the script a scope of its own, so its top-level `var` and function
// declarations do not become globals of the page.
std::string wrap_in_function(std::string_view script) {
  // The line break keeps a trailing line comment of the script from swallowing the end.
  std::string out = "(function () { ";
  out.append(script);
  out.append("\n})();");
  return out;
}

// Works from the inside out: the pattern, dispatch and core parts are rendered on their own and
// then go in as raw code, while the event script is inserted without being rendered.
std::string bridge_init_script(const webview_script_options& options) {
  const std::string pattern =
      render_template(sources::pattern_js, {template_value::json("pattern", R"({"pattern":"brownfield"})")});
  const std::string dispatch =
      render_template(sources::dispatch_js, {template_value::json("isolation_origin", json_string(""))});
  const std::string core = render_template(
      sources::core_js,
      {template_value::json("os_name", json_string(options.os_name)),
       template_value::json("protocol_scheme", json_string(options.use_https_scheme ? "https" : "http"))});
  return render_template(
      sources::bridge_init_js,
      {template_value::raw("freeze_prototype", options.freeze_prototype ? "Object.freeze(Object.prototype);" : ""),
       template_value::raw("pattern_script", pattern), template_value::raw("ipc_script", dispatch),
       template_value::raw("core_script", core),
       template_value::raw("event_initialization_script", std::string(sources::event_initialization_js))});
}

}  // namespace

// Fails when random bytes cannot be had, instead of falling back to a weaker key. Only that
// failure passes on an error code.
result<std::string> make_invoke_key() {
  auto bytes = random::bytes(invoke_key_bytes);
  if (!bytes) return fail("cannot make the invoke key: " + bytes.error().message, bytes.error().code);
  auto text = z85::encode(*bytes);
  if (!text) return fail("cannot make the invoke key: " + text.error().message);
  return std::move(*text);
}

std::string invoke_transport_script(std::string_view os_name, std::string_view invoke_key) {
  return render_template(sources::invoke_transport_js,
                         {template_value::json("os_name", json_string(os_name)),
                          template_value::json("fetch_channel_data_command", json_string(fetch_channel_data_command)),
                          template_value::raw("process_ipc_message_fn", std::string(sources::message_encoder_js)),
                          template_value::json("invoke_key", json_string(invoke_key))});
}

// The script and the key belong together: another call draws a new key, which the script of this
// one does not carry. The key is moved only after the script has been built from it.
result<launch_scripts> make_launch_scripts(std::string_view os_name) {
  auto key = make_invoke_key();
  if (!key) return forward_error(key);
  launch_scripts scripts;
  scripts.invoke_transport = invoke_transport_script(os_name, *key);
  scripts.invoke_key = std::move(*key);
  return scripts;
}

std::string path_page_script() {
  return render_template(sources::path_js, {template_value::json("sep", json_string("/")),
                                            template_value::json("delimiter", json_string(":"))});
}

std::string drag_region_page_script(std::string_view os_name) {
  return render_template(sources::drag_region_js, {template_value::json("os_name", json_string(os_name))});
}

std::string print_page_script() { return std::string(sources::print_js); }

std::vector<user_script> webview_scripts(const webview_script_options& options) {
  std::vector<user_script> list;
  // Scripts added this way run in the main frame only; `true` fills the flag that plugin scripts
  // set for themselves below.
  const auto add = [&list](std::string source) { list.push_back({std::move(source), true}); };

  if (options.message_channel_script) add(std::string(sources::message_channel_js));
  add(std::string(sources::bootstrap_js));
  add(options.invoke_transport);
  add(render_template(sources::metadata_js,
                      {template_value::raw("window_label", json_string(options.window_label)),
                       template_value::raw("webview_label", json_string(options.webview_label))}));
  add(bridge_init_script(options));
  // Each plugin script is wrapped separately, so that two of them may use the same top-level
  // names.
  for (const auto& script : options.plugin_scripts) {
    list.push_back({wrap_in_function(script.source), script.main_frame_only});
  }
  // Both lists go in as given, unwrapped and with their own flags, so their declarations can reach
  // the page's global scope. The initialization scripts come second and can therefore use the
  // global API.
  list.insert(list.end(), options.global_api_scripts.begin(), options.global_api_scripts.end());
  list.insert(list.end(), options.initialization_scripts.begin(), options.initialization_scripts.end());
  if (options.zoom_hotkeys_enabled) {
    add(render_template(sources::zoom_hotkeys_js, {template_value::json("os_name", json_string(options.os_name))}));
  }
  return list;
}

}  // namespace korvandel::bridge
