/*
 * Checks how values get into page scripts. json_string() turns text into a JSON literal,
 * json_parse_expression() wraps JSON for a single-quoted JavaScript string, and render_template()
 * puts either form, or raw text, in place of the placeholders.
 */
#include "bridge/js/script_template.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bridge = korvandel::bridge;
using bridge::template_value;

TEST(ScriptTemplate, EscapesForJsonParse) {
  struct row {
    std::string json;
    std::string expression;
  };
  // The JSON is escaped a second time for the JavaScript literal: the two backslashes in the third
  // row become four, a single quote gains a backslash, and a real line break becomes \n.
  const std::vector<row> rows{
      {R"("macos")", R"(JSON.parse('"macos"'))"},
      {R"({"a":"it's"})", R"(JSON.parse('{"a":"it\'s"}'))"},
      {R"(["back\\slash","q\"uote"])", R"(JSON.parse('["back\\\\slash","q\\"uote"]'))"},
      {"{\"x\":1,\n\"y\":2}", R"(JSON.parse('{"x":1,\n"y":2}'))"},
      {"\"a\xE2\x80\xA8z\"", R"(JSON.parse('"a\u2028z"'))"},
      {"", "JSON.parse('')"},
  };
  for (const auto& r : rows) EXPECT_EQ(bridge::json_parse_expression(r.json), r.expression) << r.json;
}

TEST(ScriptTemplate, JsonStringKeepsScriptsSafe) {
  EXPECT_EQ(bridge::json_string("main"), R"("main")");
  EXPECT_EQ(bridge::json_string(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(bridge::json_string("l\xC3\xA9\xE2\x80\xA8"), R"("l\u00e9\u2028")");
  EXPECT_EQ(bridge::json_string("bad\xFF"), "\"bad\\ufffd\"") << "invalid UTF-8 is replaced, not thrown";
}

TEST(ScriptTemplate, FillsEveryOccurrenceOfBothForms) {
  // A value without a placeholder ("absent") is ignored, and a placeholder without a value stays
  // in the text.
  const auto out = bridge::render_template("a=__TEMPLATE_os__; b=__TEMPLATE_os__; __RAW_body__ __TEMPLATE_unused__",
                                           {template_value::json("os", R"("it's")"),
                                            template_value::raw("body", "f();"), template_value::json("absent", "1")});
  EXPECT_EQ(out, R"(a=JSON.parse('"it\'s"'); b=JSON.parse('"it\'s"'); f(); __TEMPLATE_unused__)");
}

TEST(ScriptTemplate, InsertedTextIsNotSearchedAgain) {
  // A value that happens to contain a placeholder must come out verbatim, whatever the
  // order of the values.
  const auto out = bridge::render_template(
      "[__RAW_a__][__RAW_b__]", {template_value::raw("a", "__RAW_b__"), template_value::raw("b", "__RAW_a__")});
  // Replacing one value after the other would give "[__RAW_a__][__RAW_a__]", because the text
  // inserted for a would be replaced again by b.
  EXPECT_EQ(out, "[__RAW_b__][__RAW_a__]");
  EXPECT_EQ(
      bridge::render_template("__RAW_ab__ __RAW_a__", {template_value::raw("a", "1"), template_value::raw("ab", "2")}),
      "2 1");
  EXPECT_EQ(bridge::render_template("no placeholders", {}), "no placeholders");
}
