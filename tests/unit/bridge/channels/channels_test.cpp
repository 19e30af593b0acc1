/*
 * Exercises channels, which deliver messages to a page callback by running scripts in a webview.
 * The first tests cover the `__CHANNEL__:ID` argument and its error texts; the rest send through a
 * channel built on events_app and compare the scripts that ran. Small messages are written into
 * the script itself, while larger ones wait in app.queue until a fetch naming their id in the
 * Orbel-Channel-Id header takes them out. Destroying the last copy of a channel sends a closing
 * script, so some tests scope the channel in a block to choose that moment.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "bridge/channels/channel_id.hpp"
#include "tests/unit/bridge/events/events_fixture.hpp"

namespace korvandel::bridge::channels {
namespace {

using json = nlohmann::json;
using testing::events_app;

// The prefix must match in exact case, and the rest must be wholly a decimal u32 with at most one
// leading plus sign. "+17" gives 17, while 4294967296 is one past the range and "1x" leaves a
// character over.
TEST(ChannelArgument, ReadsTheChannelForm) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases{
      {"__CHANNEL__:0", 0},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:+17", 17},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:1x", std::nullopt},
      {"__CHANNEL__:++1", std::nullopt},
      {"__CHANNEL__: 1", std::nullopt},
      {"__channel__:1", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    auto parsed = parse_channel_id(text);
    // A refused text becomes nullopt, so accepted and refused rows share one comparison.
    EXPECT_EQ(parsed ? std::optional<std::uint32_t>(*parsed) : std::nullopt, id) << text;
  }
  EXPECT_EQ(channel_string(42), "__CHANNEL__:42");
}

TEST(ChannelArgument, ErrorTexts) {
  events_app app;
  const auto read = [&](json body) -> std::string {
    auto c = channel_argument(app.make_call("download", std::move(body)), "onEvent", app.queue);
    return c ? "(no error)" : c.error().message;
  };
  EXPECT_EQ(read({{"onEvent", "__CHANNEL__:x"}}),
            "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` format");
  EXPECT_EQ(read(json::object()),
            "invalid args `onEvent` for command `download`: command download missing "
            "required key onEvent");
  EXPECT_EQ(read({{"onEvent", 5}}),
            "invalid args `onEvent` for command `download`: invalid type: integer `5`, expected a string");
  auto ok = channel_argument(app.make_call("download", json{{"onEvent", "__CHANNEL__:+9"}}), "onEvent", app.queue);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id(), 9u);
  EXPECT_EQ(ok->webview_label(), "main");

  // Inside a larger argument the failure is that argument's.
  const args::converter<std::uint32_t> handler_of = [](const json& options) -> result<std::uint32_t> {
    // The body below does contain "handler", so the failure under test comes from to_channel_id
    // and not from this check.
    if (!options.is_object() || !options.contains("handler")) return fail("missing field `handler`");
    return to_channel_id(options["handler"]);
  };
  auto nested = args::required<std::uint32_t>(app.make_call("new", json{{"options", {{"handler", "nope"}}}}), "options",
                                              handler_of);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().message,
            "invalid args `options` for command `new`: invalid channel value `nope`, expected a string in the "
            "`__CHANNEL__:ID` format");
}

// A JSON string whose text is `size` bytes long.
json json_of_size(std::size_t size) { return json(std::string(size - 2, 'a')); }

TEST(ChannelDelivery, SwitchesToTheQueueAtTheSizeLimits) {
  events_app app;
  {
    channel c(app.handle(), "main", 5, app.queue);
    // The JSON limit counts the written text with its two quotes: 8191 bytes still travel inline,
    // 8192 go to the queue.
    ASSERT_TRUE(c.send(json_of_size(8191)));
    ASSERT_TRUE(c.send(json_of_size(8192)));
    // Raw bytes have a lower limit: 1023 stay inline, 1024 are queued.
    ASSERT_TRUE(c.send_bytes(std::vector<std::uint8_t>(1023, 7)));
    ASSERT_TRUE(c.send_bytes(std::vector<std::uint8_t>(1024, 7)));
    // A queued message also runs one script, which tells the page to fetch the body. The fifth
    // script appears only when the block ends and the channel is destroyed.
    ASSERT_EQ(app.scripts().size(), 4u);
  }
  const auto& s = app.scripts();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_TRUE(s[0].second.starts_with("window.__ORBEL_INTERNALS__.runCallback(5, { message: JSON.parse('\"aaa"));
  EXPECT_TRUE(s[0].second.ends_with("\"'), index: 0 });"));
  // Queue ids count apart from message indexes: the message with index 1 is queue entry 0, and the
  // one with index 3 is entry 1.
  EXPECT_NE(s[1].second.find("'Orbel-Channel-Id': '0'"), std::string::npos) << s[1].second;
  EXPECT_NE(s[1].second.find("message: response, index: 1"), std::string::npos);
  EXPECT_TRUE(s[2].second.starts_with("window.__ORBEL_INTERNALS__.runCallback(5, { message: new Uint8Array([7,7,"));
  EXPECT_TRUE(s[2].second.ends_with("]).buffer, index: 2 });"));
  EXPECT_NE(s[3].second.find("'Orbel-Channel-Id': '1'"), std::string::npos);
  // The closing script takes the next index after messages 0 to 3, so it has its own place in the
  // page's ordering.
  EXPECT_EQ(s[4].second, "window.__ORBEL_INTERNALS__.runCallback(5, { end: true, index: 4 });");

  // The queued bodies come back unchanged, once.
  auto first = app.fetch({{"orbel-channel-id", "0"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(json::parse(std::get<app::written_json>(*first).text), json_of_size(8192));
  // The header name is matched without regard to letter case, as the two spellings show, and the
  // value may carry a plus sign like a channel id.
  auto second = app.fetch({{"Orbel-Channel-Id", "+1"}});
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<app::bytes>(*second), std::vector<std::uint8_t>(1024, 7));
  // The first fetch of entry 0 removed it, so asking again finds nothing.
  auto again = app.fetch({{"Orbel-Channel-Id", "0"}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "data not found");
}

// Invalid UTF-8 in a message is written as U+FFFD whether it travels inline or queued: a
// queued one used to be written again at the fetch, which refused it.
TEST(ChannelDelivery, InvalidUtf8IsReplacedInlineAndQueued) {
  events_app app;
  {
    channel c(app.handle(), "main", 5, app.queue);
    ASSERT_TRUE(c.send(json("a\xff")));
    // The 9000 letters push this message past the 8192-byte limit and onto the queue, while the
    // one before stays inline. The byte 0xFF can never occur in valid UTF-8.
    ASSERT_TRUE(c.send(json(std::string(9000, 'a') + "\xff")));
  }
  EXPECT_NE(app.scripts()[0].second.find("JSON.parse('\"a\xef\xbf\xbd\"')"), std::string::npos);
  auto queued = app.fetch({{"Orbel-Channel-Id", "0"}});
  ASSERT_TRUE(queued);
  EXPECT_EQ(json::parse(std::get<app::written_json>(*queued).text), json(std::string(9000, 'a') + "\xef\xbf\xbd"));
}

TEST(ChannelDelivery, FetchNeedsANumericHeader) {
  events_app app;
  // An absent header, an unusable value and a wrong header name give one message. It differs from
  // "data not found", the answer for a well-formed id with no entry.
  for (const auto& headers :
       std::vector<std::vector<std::pair<std::string, std::string>>>{{},
                                                                     {{"Orbel-Channel-Id", ""}},
                                                                     {{"Orbel-Channel-Id", "-1"}},
                                                                     {{"Orbel-Channel-Id", "4294967296"}},
                                                                     {{"Orbel-Channel-Id", "1\x01"}},
                                                                     {{"Orbel-Channel", "1"}}}) {
    auto r = app.fetch(headers);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "missing channel id header");
  }
}

TEST(ChannelDelivery, EndsWhenTheLastCopyIsGone) {
  events_app app;
  std::optional<channel> kept;
  {
    channel c(app.handle(), "main", 3, app.queue);
    // The copy shares the message counter with the original: c sends index 0, and kept goes on
    // with index 1.
    kept = c;
    ASSERT_TRUE(c.send(json{{"progress", 1}}));
  }
  EXPECT_EQ(app.scripts().size(), 1u) << "a copy is still held";
  ASSERT_TRUE(kept->send(json("two")));
  // This destroys the last copy, which sends the closing script with index 2.
  kept.reset();
  ASSERT_EQ(app.scripts().size(), 3u);
  EXPECT_EQ(app.scripts()[1].second,
            R"(window.__ORBEL_INTERNALS__.runCallback(3, { message: JSON.parse('"two"'), index: 1 });)");
  EXPECT_EQ(app.scripts()[2].second, "window.__ORBEL_INTERNALS__.runCallback(3, { end: true, index: 2 });");
}

TEST(ChannelDelivery, QueuedDataThatCannotBeAnnouncedIsDropped) {
  events_app app;
  channel c(app.handle(), "main", 3, app.queue);
  // Off the main thread with no event loop running: nothing can be scheduled.
  result<void> sent;
  // 4096 bytes are over the inline limit, so the body is queued before its script is scheduled.
  // The join makes it sound to read sent afterwards.
  std::thread worker([&] { sent = c.send_bytes(std::vector<std::uint8_t>(4096, 1)); });
  worker.join();
  ASSERT_FALSE(sent);
  // An entry whose script never runs would never be fetched, so a failed send must take it back
  // out of the queue.
  EXPECT_EQ(app.queue->size(), 0u);

  // A webview that refuses the script later: the entry goes too.
  app.native->gone.insert("main");
  EXPECT_FALSE(c.send(json_of_size(9000)));
  EXPECT_EQ(app.queue->size(), 0u);
}

}  // namespace
}  // namespace korvandel::bridge::channels
