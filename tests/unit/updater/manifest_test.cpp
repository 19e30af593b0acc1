/*
 * Checks how a parsed JSON manifest becomes a version, optional notes and date, and download
 * entries looked up by platform key. Each test hands read_manifest a JSON value and looks at
 * either the fields read or the error message. A manifest may list its downloads per platform or
 * carry one flat `url` and `signature` that answer for any key. The tests cover both forms first,
 * then version spelling, rejected input and the date format, and they share no state.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace updater = korvandel::updater;
using nlohmann::json;

TEST(Manifest, ReadsThePerPlatformForm) {
  auto read = updater::read_manifest(json::parse(R"({
    "version": "v1.2.0-beta.1+7",
    "notes": "Fixes",
    "pub_date": "2026-03-01T12:00:00Z",
    "platforms": {
      "darwin-aarch64": {"url": "https://dl.example/a.tar.gz", "signature": "c2ln", "size": 5}
    },
    "url": "https://dl.example/flat.tar.gz",
    "signature": "ignored",
    "extra": {"anything": true}
  })"));
  ASSERT_TRUE(read) << read.error().message;
  // The leading "v" is dropped, while the pre-release part "-beta.1" and the build part "+7" are
  // kept.
  EXPECT_EQ(read->version.to_string(), "1.2.0-beta.1+7");
  EXPECT_EQ(read->notes, "Fixes");
  // An assertion, not an expectation, because the next line dereferences the date.
  ASSERT_TRUE(read->pub_date);
  EXPECT_EQ(read->pub_date->year, 2026);
  ASSERT_TRUE(read->platforms);
  ASSERT_NE(read->find("darwin-aarch64"), nullptr);
  EXPECT_EQ(read->find("darwin-aarch64")->url.href(), "https://dl.example/a.tar.gz");
  EXPECT_EQ(read->find("darwin-aarch64")->signature, "c2ln");
  EXPECT_EQ(read->find("Darwin-aarch64"), nullptr);  // exact keys
  EXPECT_EQ(read->find("darwin-x86_64"), nullptr);   // the flat fields do not count here
}

TEST(Manifest, ReadsTheFlatForm) {
  // With no `version` field, `name` supplies the version. A null counts as absent, so "platforms":
  // null selects the flat form instead of failing.
  auto read =
      updater::read_manifest(json::parse(R"({"name": "2.0.0", "notes": null, "pub_date": null, "platforms": null,
                     "url": "https://dl.example/a.tar.gz", "signature": "c2ln"})"));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->version.to_string(), "2.0.0");
  EXPECT_FALSE(read->notes);
  EXPECT_FALSE(read->pub_date);
  // The flat form has no keys to match, so an arbitrary one finds the single download.
  ASSERT_NE(read->find("any-key"), nullptr);
  EXPECT_EQ(read->find("any-key")->url.href(), "https://dl.example/a.tar.gz");
}

TEST(Manifest, VersionPrefixes) {
  struct {
    const char* version;
    // Repeated lower-case "v" prefixes are stripped, so "vv2.0.0" reads as 2.0.0. What remains
    // must be a full semantic version: "2.0" lacks a part, "02.0.0" has a leading zero and "v"
    // leaves nothing.
    const char* read;  // nullptr: rejected
  } cases[] = {
      {"v2.0.0", "2.0.0"},  {"vv2.0.0", "2.0.0"}, {"2.0.0", "2.0.0"},  {"V2.0.0", nullptr},
      {"v 2.0.0", nullptr}, {"2.0", nullptr},     {"02.0.0", nullptr}, {"v", nullptr},
  };
  for (const auto& c : cases) {
    json manifest = {{"version", c.version}, {"url", "https://dl.example/a"}, {"signature", "s"}};
    auto read = updater::read_manifest(manifest);
    if (c.read) {
      ASSERT_TRUE(read) << c.version << ": " << read.error().message;
      EXPECT_EQ(read->version.to_string(), c.read);
    } else {
      EXPECT_FALSE(read) << c.version;
    }
  }
}

TEST(Manifest, Rejections) {
  struct {
    const char* text;
    // The wording differs by form: a flat manifest without `url` reports that the field was not
    // set on the response, while a platform entry without it reports a missing field. In the flat
    // form, null gives the same message as absence.
    const char* error;  // nullptr: any error
  } cases[] = {
      {R"({"url": "https://dl.example/a", "signature": "s"})", "missing field `version`"},
      {R"({"version": 2, "url": "https://dl.example/a", "signature": "s"})", nullptr},
      {R"({"version": "1.0.0", "signature": "s"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": null, "signature": "s"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://dl.example/a"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "https://dl.example/a", "signature": null})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.0", "url": "no url", "signature": "s"})", nullptr},
      {R"({"version": "1.0.0", "platforms": {"k": {"signature": "s"}}})", "missing field `url`"},
      {R"({"version": "1.0.0", "platforms": {"k": {"url": "https://dl.example/a"}}})", "missing field `signature`"},
      {R"({"version": "1.0.0", "platforms": {"k": {"url": "no url", "signature": "s"}}})", nullptr},
      {R"({"version": "1.0.0", "platforms": []})", nullptr},
      {R"({"version": "1.0.0", "notes": 3, "url": "https://dl.example/a", "signature": "s"})", nullptr},
      {R"([])", nullptr},
  };
  for (const auto& c : cases) {
    auto read = updater::read_manifest(json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    // Rows without a message only require a rejection and leave its wording open.
    if (c.error) {
      EXPECT_EQ(read.error().message, c.error) << c.text;
    }
  }
}

TEST(Manifest, PubDateMustBeRfc3339) {
  json manifest = {{"version", "1.0.0"}, {"url", "https://dl.example/a"}, {"signature", "s"}};
  for (const char* good : {"2026-03-01T12:00:00Z", "2026-03-01T12:00:00.5+02:00"}) {
    // Each pass overwrites the same field, so the date is all that differs between attempts.
    manifest["pub_date"] = good;
    EXPECT_TRUE(updater::read_manifest(manifest)) << good;
  }
  // These are a date without a time, a word that is no date, and a well-formed timestamp whose
  // month is 13.
  for (const char* bad : {"2026-03-01", "yesterday", "2026-13-01T12:00:00Z"}) {
    manifest["pub_date"] = bad;
    auto read = updater::read_manifest(manifest);
    ASSERT_FALSE(read) << bad;
    // Only the prefix is fixed; the reason after it may vary with the input.
    EXPECT_TRUE(read.error().message.starts_with("invalid value for `pub_date`: ")) << read.error().message;
  }
}
