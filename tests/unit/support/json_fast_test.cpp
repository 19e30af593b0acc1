// The fast reader and writer must be indistinguishable from nlohmann's parse() and dump():
// same values (types included), same text, same exceptions.
#include "support/json_fast.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvandel::json_fast {
namespace {

using nlohmann::json;

// Long enough for the fast path: `value` inside an array after a long string.
std::string long_document(const std::string& value) {
  return "[\"" + std::string(5000, 'x') + "\", " + value + "]";
}

// The value and its exact types, as text that tells unsigned, signed and double apart.
std::string typed(const json& value) {
  switch (value.type()) {
    case json::value_t::array: {
      std::string out = "[";
      for (const auto& item : value) out += typed(item) + ",";
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      for (const auto& [key, item] : value.items()) out += key + ":" + typed(item) + ",";
      return out + "}";
    }
    case json::value_t::number_unsigned: return "u" + value.dump();
    case json::value_t::number_integer: return "i" + value.dump();
    case json::value_t::number_float: return "d" + value.dump();
    default: return value.dump();
  }
}

TEST(JsonFast, ReadsWhatNlohmannReads) {
  const char* values[] = {
      "0", "5", "-5", "-0", "-0.0", "0.1", "1e2", "1E-2", "-1.5e+300", "9223372036854775807",
      "9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "true", "false", "null", "\"\"", "\"a\\u0000b\"", "\"\\ud83d\\ude00\"",
      "\"é ✓ 日本\"", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "{\"a\": 1, \"a\": 2}", "{\"b\": [1, {\"c\": null}], \"a\": {}}",
      "[[[[[]]]]]", "{}", "[]", " \t\n[1,2] \n",
  };
  for (const char* value : values) {
    std::string text = long_document(value);
    EXPECT_EQ(typed(parse(text)), typed(json::parse(text))) << value;
    text.reserve(text.size() + 64);  // read in place
    EXPECT_EQ(typed(parse(text, text.capacity())), typed(json::parse(text))) << value;
  }
}

TEST(JsonFast, RefusesWithNlohmannsMessage) {
  const char* broken[] = {
      "[1,]", "{\"a\" 1}", "\"\\ud800\"", "\"\xff\"", "\"a\nb\"", "01", "[1] x", "\"\\x\"", "nul", "1e400", "{\"a\":1",
  };
  for (const char* value : broken) {
    for (const std::string& text : {std::string(value), long_document(value)}) {
      std::string expected, got;
      try {
        [[maybe_unused]] const json value = json::parse(text);
      } catch (const json::exception& e) {
        expected = e.what();
      }
      try {
        [[maybe_unused]] const json value = parse(text);
      } catch (const json::exception& e) {
        got = e.what();
      }
      EXPECT_FALSE(expected.empty()) << value;
      EXPECT_EQ(got, expected) << value;
    }
  }
}

TEST(JsonFast, WritesWhatNlohmannWrites) {
  std::string controls;
  for (int c = 0; c < 0x80; ++c) controls.push_back(static_cast<char>(c));
  // Long enough to be measured before it is written, with escapes at every offset in a word.
  std::string mixed;
  for (int i = 0; mixed.size() < 20000; ++i) {
    mixed.append(static_cast<std::size_t>(i % 13), 'a');
    mixed.push_back(i % 3 == 0 ? '\\' : static_cast<char>(i % 0x23));
    mixed += "é";
  }
  const json values[] = {
      json(mixed),
      json::array({mixed, json::object({{mixed, mixed}})}),
      json(controls),
      json("é ✓ 日本 \"quoted\" back\\slash"),
      json::parse(R"({"z": [1, -2, 18446744073709551615, -9223372036854775808, 0.1, 1e300, -0.0, 2.0],
                      "a": {"t": true, "f": false, "n": null, "e": [], "o": {}}})"),
      json(std::string(100000, 'a') + "\n"),
      json::binary({1, 2, 3}),
  };
  for (const auto& value : values) EXPECT_EQ(dump(value), value.dump());
}

TEST(JsonFast, RefusesInvalidUtf8AsDumpDoes) {
  for (const json& value : {json("ok \xff"), json::object({{"k\xc3", 1}}), json::array({"a", json::array({"\xe2\x82"})})}) {
    std::string expected, got;
    try {
      [[maybe_unused]] const std::string text = value.dump();
    } catch (const json::exception& e) {
      expected = e.what();
    }
    try {
      [[maybe_unused]] const std::string text = dump(value);
    } catch (const json::exception& e) {
      got = e.what();
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(got, expected);
    // The replacing form writes what nlohmann's replacing dump writes.
    EXPECT_EQ(dump_replacing_invalid(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
}

}  // namespace
}  // namespace korvandel::json_fast
