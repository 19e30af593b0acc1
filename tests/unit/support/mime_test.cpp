/*
 * Checks MIME type parsing by writing the parsed value back as text and comparing it with the
 * expected form. The table shows what is normalised (case of type and parameter names, outer white
 * space, needless quotes), which parameters are dropped, and which inputs fail as a whole. A
 * second test looks at the parsed parameters directly.
 */
#include "support/mime.hpp"

#include <gtest/gtest.h>

namespace mime = korvandel::mime;

TEST(Mime, ParsesAndSerialises) {
  struct {
    const char* input;
    const char* serialised;  // nullptr: failure
  } cases[] = {
      {"application/json", "application/json"},
      {"Application/JSON", "application/json"},
      {" \t text/html \r\n", "text/html"},
      {"application/json; charset=utf-8", "application/json;charset=utf-8"},
      {"text/plain;CHARSET=UTF-8", "text/plain;charset=UTF-8"},
      {"text/plain;charset=\"utf-8\"", "text/plain;charset=utf-8"},
      {"text/plain;a=\"b c\"", "text/plain;a=\"b c\""},
      {"text/plain;a=\"q\\\"x\\\\\"", "text/plain;a=\"q\\\"x\\\\\""},
      {"text/plain;a=\"unterminated", "text/plain;a=unterminated"},
      {"text/plain;a=1;a=2", "text/plain;a=1"},
      {"text/plain;a;b=2", "text/plain;b=2"},
      {"text/plain;a=", "text/plain"},
      {"text/plain;=x;b=2", "text/plain;b=2"},
      {"text/plain;a=\"\"", "text/plain;a=\"\""},
      {"text/plain;;;", "text/plain"},
      {"application/octet-stream", "application/octet-stream"},
      {"", nullptr},
      {"json", nullptr},
      {"application/", nullptr},
      {"/json", nullptr},
      {"appli cation/json", nullptr},
      {"application/js on", nullptr},
      {"text/plain\x01", nullptr},
      {"text/(plain)", nullptr},
  };
  for (const auto& c : cases) {
    const auto parsed = mime::parse(c.input);
    // The continue matters: a null expectation must not reach the string comparison below.
    if (!c.serialised) {
      EXPECT_FALSE(parsed) << c.input;
      continue;
    }
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->to_string(), c.serialised) << c.input;
  }
}

TEST(Mime, KeepsParametersInOrderAndReportsEssence) {
  // The names run against alphabetical order, so storage that sorted its parameters would fail the
  // checks below.
  const auto parsed = mime::parse("Application/JSON; z=1; a=2");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->essence(), "application/json");
  // Fatal, since the two checks below index into the list.
  ASSERT_EQ(parsed->parameters.size(), 2u);
  EXPECT_EQ(parsed->parameters[0].first, "z");
  EXPECT_EQ(parsed->parameters[1].first, "a");
}
