/*
 * Checks how command arguments are read out of a call's body: by key through required and
 * optional, and value by value through the converters handed to those two. call_with wraps a JSON
 * object or raw bytes in a call to write_text, and error_of reduces a result to its message, so
 * that failures are compared as whole texts.
 */
#include "bridge/args/arguments.hpp"

#include <gtest/gtest.h>

namespace args = korvandel::bridge::args;
using nlohmann::json;

namespace {

// The handle is built from nullptr, so no application stands behind the call. The command name
// matters, because the expected error texts quote it.
korvandel::app::call call_with(korvandel::app::payload body) {
  return korvandel::app::call{korvandel::app::app_handle(nullptr), "main", "main", "write_text", std::move(body), {}};
}

template <class T>
std::string error_of(const korvandel::result<T>& r) {
  // The placeholder turns an unexpected success into a failed text comparison instead of reading
  // the error of a result that has none.
  return r ? "<no error>" : r.error().message;
}

}  // namespace

TEST(Arguments, ReadsByKey) {
  const auto call = call_with(json{{"text", "hi"}, {"n", 7}, {"list", {"a", "b"}}, {"gone", nullptr}});
  EXPECT_EQ(*args::required<std::string>(call, "text", args::to_string), "hi");
  EXPECT_EQ(*args::required<std::uint32_t>(call, "n", args::to_u32), 7u);
  EXPECT_EQ(*args::required<std::vector<std::string>>(call, "list", args::to_strings),
            (std::vector<std::string>{"a", "b"}));
  // The dereference opens the outer result, so the read succeeded and the inner optional is what
  // is empty.
  EXPECT_FALSE(args::optional<std::string>(call, "missing", args::to_string)->has_value());
  EXPECT_FALSE(args::optional<std::string>(call, "gone", args::to_string)->has_value()) << "null means absent";
}

TEST(Arguments, FailuresNameKeyAndCommand) {
  // 4294967296 is 2^32, one more than the largest u32. The null under "gone" is an error for
  // required, though optional takes it as absent.
  const auto call = call_with(json{{"text", 5}, {"n", -1}, {"big", 4294967296ull}, {"gone", nullptr}});
  struct {
    korvandel::result<std::string> (*read)(const korvandel::app::call&);
    const char* message;
  } cases[] = {
      {[](const korvandel::app::call& c) { return args::required<std::string>(c, "absent", args::to_string); },
       "invalid args `absent` for command `write_text`: command write_text missing required key absent"},
      {[](const korvandel::app::call& c) { return args::required<std::string>(c, "text", args::to_string); },
       "invalid args `text` for command `write_text`: invalid type: integer `5`, expected a string"},
      {[](const korvandel::app::call& c) { return args::required<std::string>(c, "gone", args::to_string); },
       "invalid args `gone` for command `write_text`: invalid type: null, expected a string"},
      {[](const korvandel::app::call& c) { return args::required<std::string>(c, "", args::to_string); },
       "invalid args `` for command `write_text`: command write_text has an argument with no name with a "
       "non-optional value"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.read(call)), c.message);
  EXPECT_EQ(error_of(args::required<std::uint32_t>(call, "n", args::to_u32)),
            "invalid args `n` for command `write_text`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(error_of(args::required<std::uint32_t>(call, "big", args::to_u32)),
            "invalid args `big` for command `write_text`: invalid value: integer `4294967296`, expected u32");
}

TEST(Arguments, RawBodiesHaveNoKeys) {
  const auto call = call_with(korvandel::app::bytes{1, 2, 3});
  EXPECT_EQ(error_of(args::required<std::string>(call, "text", args::to_string)),
            "invalid args `text` for command `write_text`: command write_text expected a value for key text but the "
            "IPC call used a bytes payload");
  // There is no dereference here: the outer result itself fails, so a bytes body is an error even
  // for an optional key.
  EXPECT_FALSE(args::optional<std::string>(call, "text", args::to_string));
}

TEST(Arguments, Converters) {
  // Braces build JSON arrays, [0,255] and [256], while the parentheses below build single values.
  // 255 is the largest byte, so 256 is refused rather than wrapped to 0.
  EXPECT_EQ(*args::to_bytes(json{0, 255}), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_FALSE(args::to_bytes(json{256}));
  EXPECT_FALSE(args::to_bytes(json{1.5}));
  EXPECT_EQ(*args::to_i32(json(-5)), -5);
  // 2147483648 is 2^31, one past the largest i32.
  EXPECT_FALSE(args::to_i32(json(2147483648ll)));
  EXPECT_FALSE(args::to_u64(json(-1)));
  EXPECT_EQ(*args::to_f64(json(3)), 3.0);
  EXPECT_FALSE(args::to_bool(json("true")));
}
