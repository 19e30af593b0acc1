/*
 * Checks how a request on the custom scheme becomes an invoke request: the command comes from the
 * path, ids, key and origin from headers, and the arguments from the body. The tests start from
 * one well-formed request and change a header, the body or the address, so a failure points at
 * that change. The last test covers the steps around parsing, which are answers by method alone
 * and the headers added to a response.
 */
#include "bridge/intake/scheme_intake.hpp"

#include <gtest/gtest.h>

#include "tests/unit/bridge/intake/scheme_post.hpp"

using namespace korvandel::bridge;

namespace {

// The baseline that the other tests alter. The extra header shows that headers the reader does not
// use itself are kept.
scheme_request good_request() {
  scheme_request r = korvandel::testing::scheme_post("plugin%3Aclipboard-manager%7Cwrite_text", R"({"text":"hi"})");
  r.headers.add("X-Extra", "kept");
  return r;
}

// Works on a copy. No value removes the header, and a value replaces it at the end of the list.
// Names are compared exactly, so a different spelling would leave the old entry beside the new
// one.
scheme_request with_header(scheme_request r, const std::string& name, std::optional<std::string> value) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& entry : r.headers.entries()) {
    if (entry.first != name) kept.push_back(entry);
  }
  if (value) kept.emplace_back(name, *value);
  r.headers = header_list(std::move(kept));
  return r;
}

std::string text_of(const raw_bytes& b) { return {b.begin(), b.end()}; }

}  // namespace

TEST(SchemeIntake, ReadsAWellFormedRequest) {
  auto parsed = parse_scheme_request(good_request());
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->command, "plugin:clipboard-manager|write_text");
  EXPECT_EQ(parsed->callback, 17u);
  EXPECT_EQ(parsed->error, 18u);
  EXPECT_EQ(parsed->invoke_key, "0123456789abcdefghij");
  EXPECT_EQ(parsed->origin.href(), "https://app.korvandel.example/");
  EXPECT_EQ(std::get<nlohmann::json>(parsed->body), nlohmann::json({{"text", "hi"}}));
  EXPECT_EQ(parsed->headers.find("x-extra"), "kept");
}

// Each case breaks one header of a good request. A missing header, a value that is not plain text
// and a value of the wrong form have separate messages, and 4294967296 fails because it is one
// past the largest 32-bit id.
TEST(SchemeIntake, ReportsTheFirstFailureInOrder) {
  struct {
    const char* header;
    std::optional<std::string> value;
    const char* message;
  } cases[] = {
      {"Content-Type", "nonsense", "unknown content type"},
      {"Orbel-Invoke-Key", std::nullopt, "missing Orbel-Invoke-Key header"},
      {"Orbel-Invoke-Key", "caf\xC3\xA9", "Orbel invoke key header value must be a string"},
      {"Origin", std::nullopt, "missing Origin header"},
      {"Origin", "\x01", "Origin header value must be a string"},
      {"Origin", "not a url", "Origin header is not a valid URL"},
      {"Orbel-Callback", std::nullopt, "missing Orbel-Callback header"},
      {"Orbel-Callback", "\x7f", "Orbel callback header value must be a string"},
      {"Orbel-Callback", "-1", "Orbel callback header value must be a numeric string"},
      {"Orbel-Callback", "4294967296", "Orbel callback header value must be a numeric string"},
      {"Orbel-Callback", "", "Orbel callback header value must be a numeric string"},
      {"Orbel-Error", std::nullopt, "missing Orbel-Error header"},
      {"Orbel-Error", "\xff", "Orbel error header value must be a string"},
      {"Orbel-Error", "x", "Orbel error header value must be a numeric string"},
      {"Content-Type", "text/plain", "content type text/plain is not implemented"},
      {"Content-Type", "application/json; charset=utf-8",
       "content type application/json;charset=utf-8 is not implemented"},
  };
  // Without a memo of origins, then twice with one: a remembered origin changes no answer.
  origin_memo memo;
  // The second pass fills the memo and the third finds it filled. The cast gives all list elements
  // one type, which the loop over a braced list needs.
  for (origin_memo* origins : {static_cast<origin_memo*>(nullptr), &memo, &memo}) {
    for (const auto& c : cases) {
      auto parsed = parse_scheme_request(with_header(good_request(), c.header, c.value), origins);
      ASSERT_FALSE(parsed) << c.header;
      EXPECT_EQ(parsed.error().message, c.message) << c.header;
    }
    // A good request after the failures shows that no bad origin left a trace in the memo.
    auto parsed = parse_scheme_request(good_request(), origins);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->origin.href(), "https://app.korvandel.example/");
  }

  // Content type is checked before the headers; the key before the origin, and so on.
  auto r = with_header(good_request(), "Content-Type", "bad");
  // With two faults in one request, the message tells which check runs first.
  r = with_header(r, "Orbel-Invoke-Key", std::nullopt);
  EXPECT_EQ(parse_scheme_request(r).error().message, "unknown content type");
  r = with_header(good_request(), "Origin", std::nullopt);
  r = with_header(r, "Orbel-Callback", std::nullopt);
  EXPECT_EQ(parse_scheme_request(r).error().message, "missing Origin header");
}

// The content type alone decides how the body is read: the same bytes stay raw without one and
// become JSON with it.
TEST(SchemeIntake, ReadsTheBodyByContentType) {
  // No content type: raw bytes.
  auto raw = parse_scheme_request(with_header(good_request(), "Content-Type", std::nullopt));
  ASSERT_TRUE(raw);
  EXPECT_EQ(text_of(std::get<raw_bytes>(raw->body)), R"({"text":"hi"})");

  // Capital letters, no parameter: JSON.
  auto upper = parse_scheme_request(with_header(good_request(), "Content-Type", "APPLICATION/JSON"));
  ASSERT_TRUE(upper);
  EXPECT_TRUE(std::holds_alternative<nlohmann::json>(upper->body));

  // JSON with an empty body: an empty object.
  auto empty = good_request();
  empty.body.clear();
  auto parsed = parse_scheme_request(empty);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<nlohmann::json>(parsed->body), nlohmann::json::object());

  // JSON that does not parse: the parser's message.
  auto broken = good_request();
  broken.body = {'{', 'x'};
  auto failed = parse_scheme_request(broken);
  ASSERT_FALSE(failed);
  // Only a fragment is compared, because the rest of the text belongs to the JSON library.
  EXPECT_NE(failed.error().message.find("parse error"), std::string::npos);

  // "+5" is a callback id.
  auto plus = parse_scheme_request(with_header(good_request(), "Orbel-Callback", "+5"));
  ASSERT_TRUE(plus);
  // A leading plus is accepted, whereas the minus in -1 is refused above.
  EXPECT_EQ(plus->callback, 5u);
}

// Percent escapes are decoded and characters already plain pass through. A cut-off UTF-8 sequence
// such as %C3 becomes the replacement character instead of failing, and an empty path gives an
// empty command name, so parsing alone does not refuse it.
TEST(SchemeIntake, CommandNamesAreDecodedFromThePath) {
  struct {
    const char* uri;
    const char* command;
  } cases[] = {
      {"ipc://localhost/plugin%3Awindow", "plugin:window"},
      {"ipc://localhost/plugin:a|b|c", "plugin:a|b|c"},
      {"ipc://localhost/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"ipc://localhost/bad%C3", "bad\xEF\xBF\xBD"},
      {"ipc://localhost/", ""},
  };
  for (const auto& c : cases) {
    auto r = good_request();
    r.uri = c.uri;
    auto parsed = parse_scheme_request(r);
    ASSERT_TRUE(parsed) << c.uri;
    EXPECT_EQ(parsed->command, c.command);
  }
}

// OPTIONS and GET get a finished response without their headers or body being looked at. POST gets
// none, which tells the caller to go on and parse.
TEST(SchemeIntake, AnswersBeforeParsing) {
  auto options = answer_before_parsing("OPTIONS");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_EQ(options->headers.find("Access-Control-Allow-Headers"), "*");
  auto get = answer_before_parsing("GET");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(text_of(get->body), "only POST and OPTIONS are allowed");
  EXPECT_FALSE(answer_before_parsing("POST"));

  // The argument is JSON text already, hence the quotes inside the string.
  auto response = failure_response("\"nope\"");
  add_cors_headers(response);
  EXPECT_EQ(response.headers.find("Orbel-Response"), "error");
  EXPECT_EQ(response.headers.find("Access-Control-Allow-Origin"), "*");
  // Page script on another origin can read a custom header only when the response exposes it, so
  // without this it could not tell an error from a result by Orbel-Response.
  EXPECT_EQ(response.headers.find("Access-Control-Expose-Headers"), "Orbel-Response");
}
