// Arguments nested beyond the fixed depth are refused by both transports before any command
// sees them; the refusal still carries the callbacks and key so the dispatcher can answer.
#include <gtest/gtest.h>

#include <string>

#include "bridge/intake/channel_intake.hpp"
#include "bridge/intake/scheme_intake.hpp"
#include "tests/unit/bridge/intake/scheme_post.hpp"

using namespace korvandel::bridge;
using json = nlohmann::json;

namespace {

// [[...[1]...]] with `depth` arrays.
std::string nested(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// The path is percent-encoded and decodes to plugin:event|emit, the command the channel message
// names in plain text.
scheme_request post(const std::string& body) { return korvandel::testing::scheme_post("plugin%3Aevent%7Cemit", body); }

// Builds the text by hand, so payload must be JSON already and extra must start with its own
// comma.
std::string message(const std::string& payload, const std::string& extra = "") {
  return R"({"cmd":"plugin:event|emit","callback":17,"error":18,"payload":)" + payload + extra +
         R"(,"__ORBEL_INVOKE_KEY__":"0123456789abcdefghij"})";
}

// Follows the first element downwards in a loop and stops at a value that is no array or is empty:
// [[[1]]] gives 3.
std::size_t depth_of(const json& value) {
  std::size_t depth = 0;
  for (const json* at = &value; at->is_array() && !at->empty(); at = &(*at)[0]) ++depth;
  return depth;
}

}  // namespace

TEST(ArgumentDepth, JustUnderTheLimitPassesAndBeyondItIsRefusedOnBothTransports) {
  const std::string refusal =
      "invalid args for command `plugin:event|emit`: arrays and objects nested deeper than 256 levels";
  const struct {
    std::size_t depth;
    bool refused;
  } cases[] = {
      {max_argument_depth - 1, false}, {max_argument_depth, false}, {max_argument_depth + 1, true}, {100000, true}};
  for (const auto& c : cases) {
    const auto frame = *korvandel::url::parse("https://app.korvandel.example/");
    // The body object is itself one level, so it holds one array fewer. At the limit of 256 that
    // makes one object and 255 arrays here, while the channel payload is 256 arrays, because the
    // message object around it is not counted.
    const std::string body = R"({"event":"e","payload":)" + nested(c.depth - 1) + "}";
    auto by_scheme = parse_scheme_request(post(body));
    auto by_channel = parse_channel_message(message(nested(c.depth)), frame);
    for (const auto* parsed : {&by_scheme, &by_channel}) {
      ASSERT_TRUE(*parsed) << c.depth << ": " << (*parsed).error().message;
      const invoke_request& r = **parsed;
      EXPECT_EQ(r.callback, 17u);
      EXPECT_EQ(r.error, 18u);
      EXPECT_EQ(r.invoke_key, "0123456789abcdefghij");
      EXPECT_EQ(r.command, "plugin:event|emit");
      if (c.refused) {
        // A refusal is still a successful parse: the reason travels in the request, and an empty
        // object replaces the arguments.
        EXPECT_EQ(r.refusal, refusal) << c.depth;
        EXPECT_EQ(std::get<json>(r.body), json::object());
      } else {
        EXPECT_FALSE(r.refusal) << c.depth;
      }
    }
    if (!c.refused) {
      EXPECT_EQ(depth_of(std::get<json>(by_scheme->body)["payload"]), c.depth - 1);
      EXPECT_EQ(depth_of(std::get<json>(by_channel->body)), c.depth);
    }
  }
}

TEST(ArgumentDepth, TheChannelMeasuresEveryMemberOfTheMessage) {
  const auto frame = *korvandel::url::parse("https://app.korvandel.example/");
  // The payload is null and the nesting sits in a member the reader has no use for, yet the
  // message is refused.
  auto parsed = parse_channel_message(message("null", R"(,"extra":)" + nested(5000)), frame);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->refusal);
  // Brackets inside strings are text, not nesting.
  parsed = parse_channel_message(message(json(std::string(5000, '[')).dump()), frame);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->refusal);
}
