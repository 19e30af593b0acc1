/*
 * Connects webviews to the command dispatcher over two routes, the "ipc" scheme and the posted
 * message channel. The preparer fills a webview's script list and installs one handler per route;
 * the handler's function finds the window that owns the webview, parses the request and passes it
 * to a dispatcher made for that request. Answers come back through a callback and leave as a
 * scheme response, or on the channel as a callback number with JSON text. Both routes share the
 * launch data with its invoke key.
 */
#include "bridge/webview/preparer.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "bridge/events/script_delivery.hpp"
#include "bridge/intake/channel_intake.hpp"
#include "support/json_fast.hpp"
#include "support/url.hpp"

namespace korvandel::bridge {
namespace {

using app::app_handle;
using app::app_state;

// The JSON text of an answer's value (raw bytes as an array of numbers), or the
// serializer's message.
result<std::string> serialize(const app::reply& value, bool bytes_as_numbers) {
  // An exception from the serializer becomes an ordinary failure here, so the caller can still
  // send the page an answer.
  try {
    if (const auto* json = std::get_if<nlohmann::json>(&value)) return json_fast::dump(*json);
    if (const auto* written = std::get_if<app::written_json>(&value)) return written->text;
    if (bytes_as_numbers) return json_fast::dump(nlohmann::json(std::get<app::bytes>(value)));
    return fail("raw bytes have no JSON form");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

// Both callers use the dispatcher as a temporary that is gone at the end of their statement, so an
// answer callback must hold its own copies of what it needs and not refer to the dispatcher.
bridge::dispatcher make_dispatcher(const app_handle& app, const bridge_launch& launch) {
  return bridge::dispatcher(app, launch.scripts.invoke_key, app.managed().get<acl::authority>(), launch.log);
}

platform::scheme_response to_platform(bridge::scheme_response response) {
  return {response.status, response.headers.release(), std::move(response.body)};
}

}  // namespace

std::string_view host_os_name() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

bridge::scheme_response scheme_answer(bridge::answer answer) {
  // Only a successful answer sends its bytes as the body. A failed answer that holds bytes falls
  // through to `serialize`, which refuses them, and the page gets that refusal as the failure
  // text.
  if (answer.ok && std::holds_alternative<app::bytes>(answer.value)) {
    return bridge::raw_success_response(std::move(std::get<app::bytes>(answer.value)));
  }
  if (const auto* written = std::get_if<app::written_json>(&answer.value)) {
    return answer.ok ? bridge::json_success_response(written->text) : bridge::failure_response(written->text);
  }
  auto text = serialize(answer.value, false);
  // A value that cannot be serialized turns even a successful answer into a failure. The message
  // is dumped as a JSON string, so the body stays valid JSON.
  if (!text) return bridge::failure_response(nlohmann::json(text.error().message).dump());
  return answer.ok ? bridge::json_success_response(*text) : bridge::failure_response(*text);
}

// The channel carries only text, so bytes are allowed to become numbers here. With callback 7 and
// error 8, a successful `true` gives {7, "true"}, while a failure, or a value that does not
// serialize, gives number 8.
channel_reply channel_answer(const bridge::answer& answer, std::uint32_t callback, std::uint32_t error) {
  auto text = serialize(answer.value, true);
  if (!text) return {error, nlohmann::json(text.error().message).dump()};
  return {answer.ok ? callback : error, std::move(*text)};
}

void handle_scheme_request(const app_handle& app, const bridge_launch& launch, platform::scheme_request request,
                           platform::scheme_responder respond) {
  // Every answer, the transport's own refusals included, carries the CORS headers.
  auto send = [respond = std::move(respond)](bridge::scheme_response response) {
    bridge::add_cors_headers(response);
    respond(to_platform(std::move(response)));
  };
  // A request answered from its method alone ends here, before the webview lookup and the parsing.
  if (auto early = bridge::answer_before_parsing(request.method)) {
    send(std::move(*early));
    return;
  }
  std::optional<std::string> window;
  // An empty label and a label without a window both leave `window` empty and get the same
  // refusal.
  if (!request.webview_label.empty()) window = app.windows().window_of_webview(request.webview_label);
  if (!window) {
    send(bridge::plain_error_response("failed to acquire webview reference"));
    return;
  }
  // The method, URI, headers and body are moved out here; `webview_label` is left in place because
  // the dispatch below still reads it.
  bridge::scheme_request incoming{std::move(request.method), std::move(request.uri),
                                  bridge::header_list(std::move(request.headers)), std::move(request.body)};
  auto parsed = bridge::parse_scheme_request(std::move(incoming), &launch.origins);
  if (!parsed) {
    send(bridge::plain_error_response(parsed.error().message));
    return;
  }
  make_dispatcher(app, launch)
      .dispatch(std::move(*parsed), request.webview_label, *window,
                [send](bridge::answer answer) { send(scheme_answer(std::move(answer))); });
}

// Until the message is parsed there is no callback number to answer with. An unknown webview or an
// unreadable frame URL therefore ends in silence, and a message that fails to parse is reported
// only on the page's console.
void handle_channel_message(const app_handle& app, const bridge_launch& launch, const std::string& webview_label,
                            std::string_view message, std::string_view frame_url) {
  auto window = app.windows().window_of_webview(webview_label);
  if (!window) return;
  // The engine reports the absolute URL of the frame; anything else is dropped.
  auto origin = url::parse(frame_url);
  if (!origin) return;
  auto parsed = bridge::parse_channel_message(message, *origin);
  if (!parsed) {
    (void)bridge::events::deliver_script(app, webview_label, bridge::console_error_script(parsed.error().message));
    return;
  }
  // Both numbers are copied out before the request is moved into the dispatcher, since the answer
  // callback needs them after `parsed` is gone.
  const std::uint32_t callback = parsed->callback;
  const std::uint32_t error = parsed->error;
  // A weak pointer keeps a pending answer from holding the application alive; if the state is gone
  // when the answer comes, the answer is dropped.
  std::weak_ptr<app_state> weak = app.state();
  make_dispatcher(app, launch)
      .dispatch(std::move(*parsed), webview_label, *window,
                [weak, webview_label, callback, error](bridge::answer answer) {
                  auto state = weak.lock();
                  if (!state) return;
                  auto reply = channel_answer(answer, callback, error);
                  (void)bridge::events::deliver_answer(app_handle(state), webview_label, reply.callback,
                                                       std::move(reply.json));
                });
}

// The returned function runs for a webview description and adds to it. `launch` is captured as a
// shared pointer and copied into both handlers, so the key and the origin memo live as long as any
// of them.
app::webview_preparer make_bridge_preparer(std::shared_ptr<const bridge_launch> launch) {
  return [launch](const app_handle& app, platform::webview_description& webview) {
    bridge::webview_script_options options;
    options.os_name = launch->os_name;
    options.freeze_prototype = app.config().security.freeze_prototype;
    for (const auto& entry : app.config().windows) {
      // A webview whose label matches no configured window keeps the default `false`; if labels
      // repeat, the last entry decides.
      if (entry.label == webview.label) options.use_https_scheme = entry.use_https_scheme;
    }
    options.invoke_transport = launch->scripts.invoke_transport;
    options.window_label = webview.window_label;
    options.webview_label = webview.label;
    for (const auto& script : app.commands().page_scripts()) {
      options.plugin_scripts.push_back({script.source, script.main_frame_only});
    }
    if (app.config().with_global_api) {
      for (const auto& script : app.state()->ctx.global_api_scripts)
        options.global_api_scripts.push_back({script, true});
    }
    options.zoom_hotkeys_enabled = webview.zoom_hotkeys;
    for (auto& script : bridge::webview_scripts(options)) {
      // Scripts are appended in the order of the built list, after any entries the description
      // already holds.
      webview.scripts.push_back({std::move(script.source), script.main_frame_only});
    }

    // The platform keeps the handlers as long as the webviews live; the application state
    // owns the platform, so the handlers hold it weakly.
    std::weak_ptr<app_state> weak = app.state();
    // The locked pointer keeps the state alive for the length of the call, so the handle passed on
    // stays usable even if the application lets go meanwhile.
    webview.schemes.push_back(
        {"ipc", [weak, launch](platform::scheme_request request, platform::scheme_responder respond) {
           auto state = weak.lock();
           if (!state) return;
           handle_scheme_request(app_handle(state), *launch, std::move(request), std::move(respond));
         }});
    webview.on_message = [weak, launch](const std::string& label, std::string message, std::string frame_url) {
      auto state = weak.lock();
      if (!state) return;
      handle_channel_message(app_handle(state), *launch, label, message, frame_url);
    };
  };
}

}  // namespace korvandel::bridge
