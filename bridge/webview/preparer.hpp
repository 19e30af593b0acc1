#pragma once
// The bridge in every webview: its page scripts, the "ipc" custom scheme and the "ipc"
// message channel, both handing their requests to the dispatcher.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "bridge/dispatch/dispatcher.hpp"
#include "bridge/intake/scheme_intake.hpp"
#include "bridge/js/page_scripts.hpp"

namespace korvandel::bridge {

// The host system's name as the page scripts know it ("linux", "macos", ...).
[[nodiscard]] std::string_view host_os_name();

// What the bridge needs for the whole launch: the invoke key and the transport script that
// carries it (made once), and where a wrong key is reported (standard error by default).
struct bridge_launch {
  bridge::launch_scripts scripts;
  std::string os_name;
  std::function<void(const std::string&)> log;
  // The Origin headers of the launch's scheme requests, each parsed once.
  mutable bridge::origin_memo origins;
};

// Adds the bridge to a webview: its script list (message channel, bootstrap, transport,
// metadata, bridge init, the command sets' page scripts, the global API scripts, the zoom
// hotkeys when enabled), the "ipc" scheme handler and the message handler. The handlers
// hold the application weakly.
[[nodiscard]] app::webview_preparer make_bridge_preparer(std::shared_ptr<const bridge_launch> launch);

// One "ipc" scheme request, answered exactly once through `respond` (from any thread),
// with the CORS headers on every answer; nothing for a wrong invoke key.
void handle_scheme_request(const app::app_handle& app, const bridge_launch& launch, platform::scheme_request request,
                           platform::scheme_responder respond);

// One string posted on the message channel by a frame of `webview_label`.
void handle_channel_message(const app::app_handle& app, const bridge_launch& launch, const std::string& webview_label,
                            std::string_view message, std::string_view frame_url);

// The scheme response for an answer of the dispatcher (CORS headers not yet added). Raw bytes
// become the body as they are, without a copy.
[[nodiscard]] bridge::scheme_response scheme_answer(bridge::answer answer);

// An answer on the message channel: the page's callback to run and the value's JSON text.
struct channel_reply {
  std::uint32_t callback = 0;
  std::string json;
};

// The reply for an answer of the dispatcher: `callback` with the value on success, `error`
// with the failure's message, or with the serializer's message when the value has no JSON
// form.
[[nodiscard]] channel_reply channel_answer(const bridge::answer& answer, std::uint32_t callback, std::uint32_t error);

}  // namespace korvandel::bridge
