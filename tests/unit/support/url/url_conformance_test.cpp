// The URL parser against the web-platform-tests data: every case of urltestdata.json,
// toascii.json and IdnaTestV2.json. Each test prints its passed/total figure.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/url.hpp"
#include "wpt_json.hpp"

namespace korvandel::url {
namespace {

using nlohmann::json;
using testing::load_wpt;

// Cases knowingly skipped: file, input, reason.
struct skipped_case {
  const char* file;
  const char* input;
  // Must not be empty: is_skipped() ignores a row without a reason, so its case still runs.
  const char* reason;
};
constexpr skipped_case skipped[] = {
    {"IdnaTestV2.json", "",
     "an empty host never reaches the host parser (\"https:///x\" is parsed as \"https://x\"); the data's README "
     "says to skip it"},
};

bool is_skipped(std::string_view file, std::string_view input) {
  for (const auto& s : skipped) {
    if (file == s.file && input == s.input && *s.reason) return true;
  }
  return false;
}

// Collects the results of one data file and reports them when it goes out of scope. A failed case
// therefore does not stop the ones after it. Skipped cases are counted apart and are not part of
// the total.
struct tally {
  std::string file;
  int passed = 0, total = 0, skipped = 0;
  std::vector<std::string> failures;
  void record(bool ok, const std::string& what) {
    ++total;
    if (ok) {
      ++passed;
    } else {
      failures.push_back(what);
    }
  }
  // Prints the figure first, then raises one test failure per recorded case. The runners keep the
  // tally as a local, so this happens inside the running test, on early exits too.
  ~tally() {
    std::cout << file << ": " << passed << "/" << total << " passed";
    if (skipped) std::cout << " (" << skipped << " skipped)";
    std::cout << "\n";
    for (const auto& f : failures) ADD_FAILURE() << file << ": " << f;
  }
};

// Compares the URL's parts with those the case lists and returns the differences as text, empty
// when all agree. A port of 80 where none was wanted gives " port=80 (want )".
std::string check_url(const url& u, const json& c) {
  std::string diff;
  auto expect = [&](const char* key, const std::string& actual) {
    // Cases need not list every part; an absent one is not checked.
    if (!c.contains(key)) return;
    auto wanted = c[key].get<std::string>();
    if (wanted != actual) diff += std::string(" ") + key + "=" + actual + " (want " + wanted + ")";
  };
  expect("href", u.href());
  expect("protocol", u.protocol());
  expect("username", u.username());
  expect("password", u.password());
  expect("host", u.host());
  expect("hostname", u.hostname());
  expect("port", u.port());
  expect("pathname", u.pathname());
  expect("search", u.search());
  expect("hash", u.hash());
  expect("origin", u.origin());
  return diff;
}

void run_url_test_data(const char* file) {
  tally t;
  t.file = file;
  // A base "without an opaque path" in the data's sense: one of these two (the scheme of
  // the input decides which one can take it).
  const auto hierarchical_base = *parse("http://example.org/foo/bar");
  // Needed beside the http base because an input that repeats its base's scheme can be relative to
  // it, so some inputs fit only one of the two.
  const auto hierarchical_https_base = *parse("https://example.org/foo/bar");
  const auto opaque_base = *parse("sc:x");
  for (const auto& c : load_wpt(file)) {
    if (!c.is_object()) continue;
    const auto input = c["input"].get<std::string>();
    if (is_skipped(file, input)) {
      ++t.skipped;
      continue;
    }
    // Stays empty when the case has no base, and then a null pointer is passed to the parser.
    std::optional<url> base;
    if (c["base"].is_string()) {
      auto b = parse(c["base"].get<std::string>());
      if (!b) {
        // An unusable base counts as a failed case, not a skipped one.
        t.record(false, "base does not parse: " + c["base"].get<std::string>());
        continue;
      }
      base = *b;
    }
    auto u = parse(input, base ? &*base : nullptr);
    const std::string what = "input <" + input + "> base <" + (base ? base->href() : "null") + ">";
    if (c.value("failure", false)) {
      bool ok = !u;
      const auto relative_to = c.value("relativeTo", "");
      // Such a case must fail as given yet parse against a suitable base. Either hierarchical base
      // will do; any-base asks for the opaque one as well.
      if (relative_to == "non-opaque-path-base" || relative_to == "any-base") {
        ok = ok && (parse(input, &hierarchical_base) || parse(input, &hierarchical_https_base));
      }
      if (relative_to == "any-base") ok = ok && parse(input, &opaque_base).has_value();
      // If the input did fail as it should, a bad result can only come from the relative parse,
      // hence the two endings.
      t.record(ok, what + ": expected failure" + (u ? " but got " + u->href() : std::string(" of the relative parse")));
      continue;
    }
    if (!u) {
      t.record(false, what + ": " + u.error().message);
      continue;
    }
    auto diff = check_url(*u, c);
    t.record(diff.empty(), what + ":" + diff);
  }
}

TEST(UrlConformance, UrlTestData) { run_url_test_data("urltestdata.json"); }
TEST(UrlConformance, UrlTestDataLoneSurrogates) { run_url_test_data("urltestdata-javascript-only.json"); }

// Tests host processing through the whole URL parser: each input is placed as the host of an https
// URL, and a null output means that the URL must be refused.
void run_host_data(const char* file) {
  tally t;
  t.file = file;
  for (const auto& c : load_wpt(file)) {
    if (!c.is_object()) continue;
    const auto input = c["input"].get<std::string>();
    if (is_skipped(file, input)) {
      ++t.skipped;
      continue;
    }
    auto u = parse("https://" + input + "/x");
    const std::string what = "input <" + input + ">";
    if (c["output"].is_null()) {
      t.record(!u, what + ": expected failure" + (u ? " but got " + u->href() : std::string()));
      continue;
    }
    const auto output = c["output"].get<std::string>();
    if (!u) {
      t.record(false, what + ": " + u.error().message + " (want " + output + ")");
      continue;
    }
    // The path and full text are compared too, so an input that spills out of the host into
    // another part does not pass.
    bool ok = u->host() == output && u->hostname() == output && u->pathname() == "/x" &&
              u->href() == "https://" + output + "/x";
    t.record(ok, what + ": got " + u->href() + " (want " + output + ")");
  }
}

TEST(UrlConformance, ToAscii) { run_host_data("toascii.json"); }
TEST(UrlConformance, IdnaTestV2) { run_host_data("IdnaTestV2.json"); }
TEST(UrlConformance, IdnaTestV2Removed) { run_host_data("IdnaTestV2-removed.json"); }

}  // namespace
}  // namespace korvandel::url
