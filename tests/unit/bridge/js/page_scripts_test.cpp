/*
 * Checks the JavaScript that is installed in a webview before its page runs: how the invoke key is
 * made, how the transport script is filled with it, and how the whole script list is put together.
 * Most tests start from the options of main_webview(), change a few fields and look at the result
 * of webview_scripts() by position. The positions matter, because later scripts are injected after
 * the earlier ones. The tests also search for leftover placeholder prefixes, which would show that
 * a template value was not supplied.
 */
#include "bridge/js/page_scripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bridge/js/script_template.hpp"
#include "support/z85.hpp"

namespace bridge = korvandel::bridge;

namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bridge::webview_script_options main_webview(std::string_view key) {
  bridge::webview_script_options options;
  options.os_name = "macos";
  options.invoke_transport = bridge::invoke_transport_script("macos", key);
  options.window_label = "main";
  options.webview_label = "main";
  // The second script ends in a line comment, so a wrapper that closed its function on the same
  // line would have its closing brace commented out.
  options.plugin_scripts = {{"plugin_one();"}, {"plugin_two(); // trailing comment"}};
  options.global_api_scripts = {{"global_api_core();"}, {"global_api_clipboard();"}};
  return options;
}

}  // namespace

TEST(PageScripts, InvokeKeyIsTwentyCharactersOfZ85FromSixteenFreshBytes) {
  const auto first = bridge::make_invoke_key();
  const auto second = bridge::make_invoke_key();
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second);
  EXPECT_EQ(first->size(), 20u);
  // Z85 writes every 4 bytes as 5 characters, so 16 bytes give the 20 characters checked above.
  const auto bytes = korvandel::z85::decode(*first);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 16u);
  EXPECT_NE(*first, *second);

  const auto launch = bridge::make_launch_scripts("linux");
  ASSERT_TRUE(launch);
  // Putting plain quotes around the key is enough to make it a JSON string, because the Z85
  // alphabet has neither a double quote nor a backslash.
  EXPECT_TRUE(contains(launch->invoke_transport, bridge::json_parse_expression('"' + launch->invoke_key + '"')));
}

TEST(PageScripts, TransportIsFilledAndCarriesTheKeyOnlyAsAClosureConstant) {
  const std::string key = "0123456789abcdefghij";
  const auto transport = bridge::invoke_transport_script("macos", key);
  EXPECT_TRUE(contains(transport, R"(const __ORBEL_INVOKE_KEY__ = JSON.parse('"0123456789abcdefghij"');)"));
  EXPECT_TRUE(contains(transport, R"(const osName = JSON.parse('"macos"');)"));
  EXPECT_TRUE(contains(transport, R"(JSON.parse('"plugin:__ORBEL_CHANNEL__|fetch"'))"));
  EXPECT_TRUE(contains(transport, "function processIpcMessage(message)"));
  // Template filling leaves a placeholder without a value in the text, so a surviving prefix means
  // that a value is missing.
  EXPECT_FALSE(contains(transport, "__TEMPLATE_"));
  EXPECT_FALSE(contains(transport, "__RAW_"));

  // Nothing else in the list holds the key.
  const auto list = bridge::webview_scripts(main_webview(key));
  // This counts the scripts that hold the key, not its occurrences, so the transport itself may
  // mention it more than once.
  const auto holding = std::count_if(list.begin(), list.end(), [&](const auto& s) { return contains(s.source, key); });
  EXPECT_EQ(holding, 1);
}

TEST(PageScripts, WebviewListIsInInjectionOrderAndMainFrameOnly) {
  auto options = main_webview("0123456789abcdefghij");
  options.initialization_scripts = {{"own_script();", false}};
  auto list = bridge::webview_scripts(options);
  // Five bridge scripts come first, then two plugin scripts, two global API scripts and the
  // configured one: 5 + 2 + 2 + 1 = 10.
  ASSERT_EQ(list.size(), 10u);
  EXPECT_TRUE(contains(list[0].source, "messageHandlers"));
  EXPECT_TRUE(contains(list[1].source, "'isOrbel'"));
  EXPECT_EQ(list[2].source, options.invoke_transport);
  EXPECT_TRUE(contains(list[3].source, R"(currentWindow: { label: "main" })"));
  EXPECT_TRUE(contains(list[4].source, "__ORBEL_PATTERN__"));
  EXPECT_EQ(list[5].source, "(function () { plugin_one();\n})();");
  // The line break before the closing brace ends the trailing comment. Without it the function
  // would never be closed.
  EXPECT_EQ(list[6].source, "(function () { plugin_two(); // trailing comment\n})();");
  EXPECT_EQ(list[7].source, "global_api_core();");
  EXPECT_EQ(list[8].source, "global_api_clipboard();");
  EXPECT_EQ(list[9].source, "own_script();");
  EXPECT_FALSE(list[9].main_frame_only) << "a configured script keeps its own flag";
  // The configured script is dropped so that the loop checks just the nine scripts before it,
  // which must all be limited to the main frame.
  list.pop_back();
  for (const auto& script : list) {
    EXPECT_TRUE(script.main_frame_only);
    EXPECT_FALSE(contains(script.source, "__TEMPLATE_")) << script.source;
    EXPECT_FALSE(contains(script.source, "__RAW_")) << script.source;
  }

  options.zoom_hotkeys_enabled = true;
  // Switching the message channel off removes the first script and the zoom hotkeys add one at the
  // end, so the size stays at 10 while the positions shift by one.
  options.message_channel_script = false;
  const auto with_zoom = bridge::webview_scripts(options);
  ASSERT_EQ(with_zoom.size(), 10u);
  EXPECT_TRUE(contains(with_zoom[0].source, "'isOrbel'"));
  EXPECT_TRUE(contains(with_zoom.back().source, "plugin:webview|set_webview_zoom"));
  EXPECT_TRUE(contains(with_zoom.back().source, R"(const osName = JSON.parse('"macos"');)"));
}

TEST(PageScripts, BridgeInitHoldsItsPartsInOrder) {
  auto options = main_webview("0123456789abcdefghij");
  options.os_name = "linux";
  const auto init = bridge::webview_scripts(options)[4].source;
  EXPECT_FALSE(contains(init, "Object.freeze(Object.prototype)"));
  const auto pattern = init.find(R"(deepFreeze(JSON.parse('{"pattern":"brownfield"}')))");
  const auto dispatch = init.find(R"(const isolationOrigin = JSON.parse('""');)");
  const auto core = init.find(R"(const osName = JSON.parse('"linux"');)");
  const auto scheme = init.find(R"(const protocolScheme = JSON.parse('"http"');)");
  const auto events = init.find("__internal_unstable_listeners_function_id__");
  // npos is the largest value of its type, so a missing last part would pass the order checks
  // below. Presence therefore has to be established first.
  ASSERT_NE(pattern, std::string::npos);
  ASSERT_NE(dispatch, std::string::npos);
  ASSERT_NE(core, std::string::npos);
  ASSERT_NE(scheme, std::string::npos);
  ASSERT_NE(events, std::string::npos);
  EXPECT_LT(pattern, dispatch);
  EXPECT_LT(dispatch, core);
  EXPECT_LT(core, events);

  options.freeze_prototype = true;
  options.use_https_scheme = true;
  const auto frozen = bridge::webview_scripts(options)[4].source;
  const auto freeze = frozen.find("Object.freeze(Object.prototype);");
  ASSERT_NE(freeze, std::string::npos);
  // The prototype has to be frozen before the first deepFreeze call in the script.
  EXPECT_LT(freeze, frozen.find("deepFreeze"));
  EXPECT_TRUE(contains(frozen, R"(const protocolScheme = JSON.parse('"https"');)"));
}

TEST(PageScripts, LabelsAreWrittenAsStringLiterals) {
  auto options = main_webview("0123456789abcdefghij");
  options.window_label = R"(it's "odd")";
  options.webview_label = "w\xE2\x80\xA8";
  const auto metadata = bridge::webview_scripts(options)[3].source;
  EXPECT_TRUE(contains(metadata, R"(currentWindow: { label: "it's \"odd\"" })"));
  EXPECT_TRUE(contains(metadata, R"(currentWebview: { label: "w\u2028" })"));
}

TEST(PageScripts, CommandSetScriptsAreFilled) {
  const auto path = bridge::path_page_script();
  EXPECT_TRUE(contains(path, R"(sep: JSON.parse('"/"'), delimiter: JSON.parse('":"'))"));
  EXPECT_TRUE(contains(bridge::drag_region_page_script("macos"), R"(const osName = JSON.parse('"macos"');)"));
  EXPECT_TRUE(contains(bridge::print_page_script(), "plugin:webview|print"));
}
