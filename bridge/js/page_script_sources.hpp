#pragma once
// The page scripts' text as written in bridge/js/*.js, embedded at build time. Most of them
// are templates whose placeholders page_scripts.cpp fills.
#include <string_view>

namespace korvandel::bridge::sources {

extern const std::string_view message_channel_js;
extern const std::string_view bootstrap_js;
extern const std::string_view invoke_transport_js;
extern const std::string_view message_encoder_js;
extern const std::string_view metadata_js;
extern const std::string_view pattern_js;
extern const std::string_view dispatch_js;
extern const std::string_view core_js;
extern const std::string_view event_initialization_js;
extern const std::string_view bridge_init_js;
extern const std::string_view path_js;
extern const std::string_view drag_region_js;
extern const std::string_view print_js;
extern const std::string_view zoom_hotkeys_js;
extern const std::string_view channel_js;

}  // namespace korvandel::bridge::sources
