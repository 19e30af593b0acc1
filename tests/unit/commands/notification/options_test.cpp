/*
 * Pins down how notification options are read from JSON: which keys are accepted, what counts as
 * absent, and the exact wording of refusals. Most tests parse a literal and hand the value to
 * `read_options`; the check for repeated keys uses `read_options_text`, which takes the raw text.
 * Refusal tables compare only the start of each message, so a row may stop before the detail at
 * its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/notification/options.hpp"

namespace korvandel::commands::notification {
namespace {

using json = nlohmann::json;

// Gives a fixed text on success, so it can be streamed into an assertion without reading an error
// that is not there.
std::string error_of(const result<options>& r) { return r ? std::string("(no error)") : r.error().message; }

TEST(NotificationOptions, ReadsEveryKeyWithItsType) {
  // The literal also holds a key the reader does not know, which must be skipped and not refused.
  // `schedule` is left out, so `when` has to stay unset.
  const auto read = read_options(json::parse(R"({
    "id": -7, "channelId": "c", "title": "T", "body": "B", "largeBody": "L", "summary": "S",
    "actionTypeId": "a", "group": "g", "groupSummary": true, "sound": "ping",
    "inboxLines": ["x", "y"], "icon": "i", "largeIcon": "li", "iconColor": "#fff",
    "attachments": [{"id": "one", "url": "https://example.com/a b.png"}],
    "extra": {"k": [1, null]}, "ongoing": true, "autoCancel": true, "silent": true,
    "unknownKey": {"ignored": 1}
  })"));
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ(read->id, -7);
  EXPECT_EQ(read->title, "T");
  EXPECT_EQ(read->body, "B");
  EXPECT_EQ(read->sound, "ping");
  EXPECT_TRUE(read->group_summary && read->ongoing && read->auto_cancel && read->silent);
  EXPECT_EQ(read->inbox_lines, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(read->attachments.size(), 1u);
  // The stored URL is the parsed form, not the input text: the space in "a b.png" comes back as
  // "%20".
  EXPECT_EQ(read->attachments[0].url, "https://example.com/a%20b.png");
  EXPECT_EQ(read->extra, json::parse(R"({"k": [1, null]})"));
  EXPECT_FALSE(read->when);
}

TEST(NotificationOptions, EmptyAndNullMeanAbsent) {
  const auto empty = read_options(json::object());
  ASSERT_TRUE(empty);
  // These checks ask whether a value is present, not what it is; an `id` of 0 or an empty title
  // would count as present.
  EXPECT_FALSE(empty->title || empty->body || empty->sound || empty->id);
  EXPECT_TRUE(empty->attachments.empty());
  // Null is accepted whatever type the key normally takes: a string, a schedule object or a
  // boolean.
  const auto nulls = read_options(json::parse(R"({"title": null, "schedule": null, "silent": null})"));
  ASSERT_TRUE(nulls) << error_of(nulls);
  EXPECT_FALSE(nulls->title || nulls->when);
}

TEST(NotificationOptions, RefusesWrongShapesNamingTheKey) {
  // 2147483648 is one more than the largest i32, so it is an invalid value, whereas 1.5 is an
  // invalid type. A bad entry in `inboxLines` is reported under the key alone, but attachment
  // errors carry the index, as in `attachments[0].url`. A relative path is refused because it is
  // no complete URL.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"([])", "invalid type: sequence, expected a notification options object"},
      {R"({"title": 5})", "`title`: invalid type: integer `5`, expected a string"},
      {R"({"id": 2147483648})", "`id`: invalid value: integer `2147483648`, expected i32"},
      {R"({"id": 1.5})", "`id`: invalid type: floating point `1.5`, expected i32"},
      {R"({"silent": "yes"})", "`silent`: invalid type: string \"yes\", expected a boolean"},
      {R"({"inboxLines": ["a", 1]})", "`inboxLines`: invalid type: integer `1`, expected a string"},
      {R"({"extra": []})", "`extra`: invalid type: sequence, expected a map"},
      {R"({"attachments": {}})", "`attachments`: invalid type: map, expected a sequence"},
      {R"({"attachments": [{"id": "a"}]})", "missing field `attachments[0].url`"},
      {R"({"attachments": [{"id": "a", "url": "not a url"}]})",
       "`attachments[0].url`: invalid URL \"not a url\": "},
      {R"({"attachments": [{"id": "a", "url": "/relative/path"}]})", "`attachments[0].url`: invalid URL"},
  };
  for (const auto& [text, expected] : cases) {
    const auto read = read_options(json::parse(text));
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message.rfind(expected, 0), 0u) << text << " -> " << read.error().message;
  }
}

TEST(NotificationOptions, ReadsEachScheduleForm) {
  const auto at = read_options(json::parse(R"({"schedule": {"at": {"date": "2026-12-15T13:00:00.000Z",
                                                                     "repeating": true}}})"));
  ASSERT_TRUE(at) << error_of(at);
  // `std::get` throws if the schedule was read as another form, so this line also checks which
  // form was chosen.
  const auto& when_at = std::get<schedule_at>(*at->when);
  EXPECT_EQ(when_at.date.year, 2026);
  EXPECT_TRUE(when_at.repeating);
  // The input leaves `allowWhileIdle` out, and a missing flag reads as false.
  EXPECT_FALSE(when_at.allow_while_idle);

  // The outer `interval` picks the schedule form and the inner one holds the time fields.
  // `allowWhileIdle` belongs beside the inner object, not in it. Fields not given, such as
  // `minute`, stay unset.
  const auto interval = read_options(
      json::parse(R"({"schedule": {"interval": {"interval": {"hour": 9, "weekday": 2}, "allowWhileIdle": true}}})"));
  ASSERT_TRUE(interval) << error_of(interval);
  const auto& when_interval = std::get<schedule_interval>(*interval->when);
  EXPECT_EQ(when_interval.hour, 9);
  EXPECT_EQ(when_interval.weekday, 2);
  EXPECT_FALSE(when_interval.minute);
  EXPECT_TRUE(when_interval.allow_while_idle);

  // Both spellings must give the same unit. The count of 255 is the largest a u8 can hold; the
  // refusal table below tries 256 and -1.
  for (const char* unit : {"twoweeks", "twoWeeks"}) {
    const auto every = read_options(json{{"schedule", {{"every", {{"interval", unit}, {"count", 255}}}}}});
    ASSERT_TRUE(every) << error_of(every);
    EXPECT_EQ(std::get<schedule_every>(*every->when).interval, repeat_unit::two_weeks);
    EXPECT_EQ(std::get<schedule_every>(*every->when).count, 255);
  }
}

TEST(NotificationOptions, RefusesMalformedSchedules) {
  // The number of forms is checked before their content: `at` with an empty `every` is refused for
  // having two, not for the missing fields. A single unknown key gets its own message.
  // "2026-02-30" has the right shape but names a day that does not exist, so the calendar is
  // checked as well.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"schedule": "now"})", "`schedule`: invalid type: string \"now\", expected a schedule object"},
      {R"({"schedule": {}})", "`schedule`: expected exactly one of `at`, `interval`, `every`"},
      {R"({"schedule": {"at": {"date": "2026-01-01T00:00:00Z"}, "every": {}}})", "`schedule`: expected exactly one"},
      {R"({"schedule": {"soon": {}}})", "`schedule`: unknown variant `soon`"},
      {R"({"schedule": {"at": {}}})", "missing field `schedule.at.date`"},
      {R"({"schedule": {"at": {"date": "tomorrow"}}})", "`schedule.at.date`: invalid date \"tomorrow\""},
      {R"({"schedule": {"at": {"date": "2026-02-30T00:00:00Z"}}})", "`schedule.at.date`: invalid date"},
      {R"({"schedule": {"interval": {"interval": {"hour": "9"}}}})", "`schedule.interval.interval.hour`: invalid type"},
      {R"({"schedule": {"every": {"interval": "fortnight", "count": 1}}})",
       "`schedule.every.interval`: unknown variant \"fortnight\""},
      {R"({"schedule": {"every": {"interval": "day", "count": 256}}})",
       "`schedule.every.count`: invalid value: integer `256`, expected u8"},
      {R"({"schedule": {"every": {"interval": "day", "count": -1}}})", "`schedule.every.count`: invalid value"},
  };
  for (const auto& [text, expected] : cases) {
    const auto read = read_options(json::parse(text));
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message.rfind(expected, 0), 0u) << text << " -> " << read.error().message;
  }
}

TEST(NotificationOptions, RefusesAKeyGivenTwice) {
  // Raw text is needed here because a parsed JSON object holds one value per key, so the repeat
  // would already be gone. The nested case names just `date`, without the `schedule.at` path the
  // other errors use. It also shows that the repeat is reported ahead of the invalid date "x".
  EXPECT_EQ(error_of(read_options_text(R"({"title": "a", "body": "b", "title": "c"})")), "duplicate field `title`");
  EXPECT_EQ(error_of(read_options_text(R"({"schedule": {"at": {"date": "x", "date": "y"}}})")),
            "duplicate field `date`");
  // The same key in two different objects is no repetition.
  const auto read = read_options_text(R"({"title": "a", "attachments": [{"id": "1", "url": "https://a/"},
                                                                         {"id": "2", "url": "https://b/"}]})");
  ASSERT_TRUE(read) << error_of(read);
  EXPECT_EQ(read->attachments.size(), 2u);
}

}  // namespace
}  // namespace korvandel::commands::notification
