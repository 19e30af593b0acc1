/*
 * Checks how the text of a channel message becomes an invoke request, which messages are turned
 * away, and how an error is written as a console script. The origin is not part of the message: it
 * comes from the frame address passed beside it.
 */
#include "bridge/intake/channel_intake.hpp"

#include <gtest/gtest.h>

using namespace korvandel::bridge;

namespace {
korvandel::url::url frame() { return *korvandel::url::parse("https://app.korvandel.example/page?x=1"); }
}  // namespace

TEST(ChannelIntake, ReadsAMessage) {
  auto parsed = parse_channel_message(
      R"({"cmd":"plugin:app|version","callback":1,"error":4294967295,"payload":{"a":[1]},)"
      R"("options":{"headers":{"X-A":"b"},"customProtocolIpcBlocked":true},"__ORBEL_INVOKE_KEY__":"k","extra":0})",
      frame());
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->command, "plugin:app|version");
  EXPECT_EQ(parsed->callback, 1u);
  // 4294967295 is the largest 32-bit id, and one more is refused in the next test.
  EXPECT_EQ(parsed->error, 4294967295u);
  EXPECT_EQ(std::get<nlohmann::json>(parsed->body), nlohmann::json::parse(R"({"a":[1]})"));
  // Header names are found whatever their case.
  EXPECT_EQ(parsed->headers.find("x-a"), "b");
  EXPECT_EQ(parsed->invoke_key, "k");
  EXPECT_EQ(parsed->origin.href(), "https://app.korvandel.example/page?x=1");
}

TEST(ChannelIntake, RefusesMalformedMessages) {
  // Each entry from the third on has a single fault: a member left out, an id that is negative,
  // too large, fractional or text, or options of the wrong shape. A missing payload is refused
  // although a null one is accepted.
  const char* bad[] = {
      "not json",
      "[]",
      R"({"callback":1,"error":2,"payload":null,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":-1,"error":2,"payload":null,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":4294967296,"error":2,"payload":null,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1.5,"error":2,"payload":null,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":"1","error":2,"payload":null,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"options":{"headers":{"a":1}},"__ORBEL_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"options":7,"__ORBEL_INVOKE_KEY__":"k"})",
  };
  for (const char* message : bad) EXPECT_FALSE(parse_channel_message(message, frame())) << message;

  // A null payload and null options are fine.
  EXPECT_TRUE(parse_channel_message(
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"options":null,"__ORBEL_INVOKE_KEY__":"k"})", frame()));
}

TEST(ChannelIntake, ConsoleErrorCarriesTheMessageAsJson) {
  EXPECT_EQ(console_error_script("missing field `cmd`"), R"(console.error("missing field `cmd`"))");
  EXPECT_EQ(console_error_script("a\"b\n"), R"(console.error("a\"b\n"))");
  // The byte FF is not UTF-8. It becomes the replacement character, EF BF BD in UTF-8, so even a
  // broken message can be reported.
  EXPECT_EQ(console_error_script("\xff"), "console.error(\"\xEF\xBF\xBD\")");
}
