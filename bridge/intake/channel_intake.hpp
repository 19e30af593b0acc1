#pragma once
// The message-channel ("ipc") transport: reading a posted string into an invoke request.
#include <string_view>

#include "bridge/intake/invoke_request.hpp"

namespace korvandel::bridge {

// `frame_url` is the URL of the frame that posted the message, as the engine reports it.
// A failure carries the text the page is shown through console.error.
result<invoke_request> parse_channel_message(std::string_view message, const url::url& frame_url);

// The script that reports a message that could not be read.
std::string console_error_script(std::string_view message);

}  // namespace korvandel::bridge
