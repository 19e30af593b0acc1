// URL patterns against the web-platform-tests data: every case of urlpatterntestdata.json.
// The test prints its passed/total figure.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/url_pattern.hpp"
#include "wpt_json.hpp"

namespace korvandel::url_pattern {
namespace {

using nlohmann::json;

init init_from(const json& j) {
  init i;
  auto take = [&j](const char* key, std::optional<std::string>& target) {
    if (j.contains(key)) target = j[key].get<std::string>();
  };
  take("protocol", i.protocol);
  take("username", i.username);
  take("password", i.password);
  take("hostname", i.hostname);
  take("port", i.port);
  take("pathname", i.pathname);
  take("search", i.search);
  take("hash", i.hash);
  take("baseURL", i.base_url);
  return i;
}

result<pattern> construct(const json& args) {
  if (args.empty()) return pattern::compile(init{});
  const json& input = args[0];
  std::optional<std::string> base;
  bool ignore_case = false;
  // (input, options) or (input, baseURL[, options]), as the JavaScript overloads take them.
  if (args.size() == 2 && args[1].is_object()) {
    ignore_case = args[1].value("ignoreCase", false);
  } else if (args.size() >= 2) {
    if (!args[1].is_string()) return fail("base URL must be a string");
    base = args[1].get<std::string>();
    if (args.size() == 3) {
      if (!args[2].is_object()) return fail("options must be an object");
      ignore_case = args[2].value("ignoreCase", false);
    }
  }
  if (input.is_string()) {
    return pattern::create(input.get<std::string>(), base ? std::optional<std::string_view>(*base) : std::nullopt,
                           ignore_case);
  }
  if (base) return fail("a URLPatternInit pattern cannot take a separate base URL");
  return pattern::compile(init_from(input), ignore_case);
}

// The expected pattern string of a component where the data leaves it out.
std::string derived_pattern(const json& c, std::size_t index) {
  const std::string name = component_names[index];
  const json& args = c["pattern"];
  if (c.contains("exactly_empty_components")) {
    for (const auto& e : c["exactly_empty_components"]) {
      if (e == name) return "";
    }
  }
  if (!args.empty() && args[0].is_object()) {
    const json& obj = args[0];
    if (obj.contains(name)) return obj[name].get<std::string>();
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (earlier == component_index::username || earlier == component_index::password) continue;
      if (obj.contains(component_names[earlier])) return "*";
    }
  }
  std::optional<std::string> base;
  if (!args.empty() && args[0].is_object() && args[0].contains("baseURL")) base = args[0]["baseURL"].get<std::string>();
  if (args.size() > 1 && args[1].is_string()) base = args[1].get<std::string>();
  if (base && index != component_index::username && index != component_index::password) {
    auto u = url::parse(*base);
    if (u) {
      const auto v = u->components();
      const std::string_view values[] = {v.scheme, v.username, v.password, v.hostname,
                                         v.port,   v.pathname, v.query,    v.fragment};
      return std::string(values[index]);
    }
  }
  return "*";
}

std::string check_component(const json& c, const component_result& actual, std::size_t index) {
  const std::string name = component_names[index];
  const json& em = c["expected_match"];
  std::string want_input;
  std::map<std::string, std::optional<std::string>> want_groups;
  if (em.contains(name)) {
    want_input = em[name]["input"].get<std::string>();
    for (const auto& [k, v] : em[name]["groups"].items()) {
      want_groups[k] = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
    }
  } else {
    bool empty = false;
    if (c.contains("exactly_empty_components")) {
      for (const auto& e : c["exactly_empty_components"]) empty = empty || e == name;
    }
    if (!empty) want_groups["0"] = "";
  }
  std::map<std::string, std::optional<std::string>> got_groups(actual.groups.begin(), actual.groups.end());
  if (actual.input != want_input) return " " + name + ".input=" + actual.input + " (want " + want_input + ")";
  if (got_groups != want_groups) {
    std::string s = " " + name + ".groups=";
    for (const auto& [k, v] : got_groups) s += k + ":" + v.value_or("<undefined>") + ",";
    s += " want ";
    for (const auto& [k, v] : want_groups) s += k + ":" + v.value_or("<undefined>") + ",";
    return s;
  }
  return {};
}

// Runs one case; returns "" when it passes, else what differs.
std::string run_case(const json& c) {
  auto p = construct(c["pattern"]);
  const json expected_obj = c.value("expected_obj", json());
  if (expected_obj == "error") return p ? "constructed, want error" : "";
  if (!p) return "construction failed: " + p.error().message;
  std::string diff;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string name = component_names[i];
    std::string want = expected_obj.is_object() && expected_obj.contains(name) ? expected_obj[name].get<std::string>()
                                                                               : derived_pattern(c, i);
    if ((*p)[static_cast<component_index>(i)].pattern_string() != want) {
      diff +=
          " pattern." + name + "=" + (*p)[static_cast<component_index>(i)].pattern_string() + " (want " + want + ")";
    }
  }
  if (!c.contains("inputs")) return diff;
  const json& inputs = c["inputs"];
  result<std::optional<match_result>> matched = std::optional<match_result>();
  std::optional<bool> tested;
  std::optional<bool> tested_url;
  if (inputs.empty()) {
    matched = p->exec(init{});
    tested = *p->test(init{});
  } else {
    std::optional<std::string> base;
    if (inputs.size() > 1) base = inputs[1].get<std::string>();
    const auto base_view = base ? std::optional<std::string_view>(*base) : std::nullopt;
    if (inputs[0].is_string()) {
      const auto text = inputs[0].get<std::string>();
      matched = p->exec(text, base_view);
      tested = p->test(text, base_view);
      std::optional<url::url> b;
      if (base) {
        if (auto parsed = url::parse(*base)) b = *parsed;
      }
      if (!base || b) {
        if (auto u = url::parse(text, b ? &*b : nullptr)) tested_url = p->test(*u);
      }
    } else {
      const auto i = init_from(inputs[0]);
      matched = p->exec(i, base_view);
      auto t = p->test(i, base_view);
      if (t) tested = *t;
    }
  }
  const json& em = c["expected_match"];
  if (em == "error") return diff + (matched ? " matched without error" : "");
  if (!matched) return diff + " match failed: " + matched.error().message;
  const bool did_match = matched->has_value();
  if (tested && *tested != did_match) diff += " test() disagrees with exec()";
  if (tested_url && *tested_url != did_match) diff += " test(url) disagrees with exec()";
  if (em.is_null()) return diff + (did_match ? " matched, want no match" : "");
  if (!did_match) return diff + " no match, want a match";
  for (std::size_t i = 0; i < 8; ++i) diff += check_component(c, (*matched)->components[i], i);
  return diff;
}

// Cases knowingly skipped: index in the file and the reason.
struct skipped_case {
  int index;
  const char* reason;
};
constexpr skipped_case skipped[] = {
    {-1, ""},
};

TEST(UrlPatternConformance, UrlPatternTestData) {
  const auto data = url::testing::load_wpt("urlpatterntestdata.json");
  int passed = 0, total = 0, skipped_count = 0, index = -1;
  std::vector<std::string> failures;
  for (const auto& c : data) {
    if (!c.is_object()) continue;
    ++index;
    bool skip = false;
    for (const auto& s : skipped) skip = skip || s.index == index;
    if (skip) {
      ++skipped_count;
      continue;
    }
    ++total;
    auto diff = run_case(c);
    if (diff.empty()) {
      ++passed;
    } else {
      failures.push_back("#" + std::to_string(index) + " " + c["pattern"].dump() + " " +
                         c.value("inputs", json()).dump() + ":" + diff);
    }
  }
  std::cout << "urlpatterntestdata.json: " << passed << "/" << total << " passed";
  if (skipped_count) std::cout << " (" << skipped_count << " skipped)";
  std::cout << "\n";
  for (const auto& f : failures) ADD_FAILURE() << f;
}

// The tentative compareComponent data: the order, its reverse, and each side with itself.
TEST(UrlPatternConformance, CompareTestData) {
  int passed = 0, total = 0;
  std::vector<std::string> failures;
  for (const auto& c : url::testing::load_wpt("urlpattern-compare-test-data.json")) {
    if (!c.is_object()) continue;
    ++total;
    std::size_t which = 0;
    while (which < 8 && c["component"] != component_names[which]) ++which;
    auto build = [](const json& side) {
      return side.is_string() ? pattern::create(side.get<std::string>()) : pattern::compile(init_from(side));
    };
    auto left = build(c["left"]);
    auto right = build(c["right"]);
    if (which == 8 || !left || !right) {
      failures.push_back(c.dump() + ": cannot compile");
      continue;
    }
    const auto index = static_cast<component_index>(which);
    const int expected = c["expected"].get<int>();
    const int forward = compare_component(index, *left, *right), backward = compare_component(index, *right, *left);
    const int self_left = compare_component(index, *left, *left), self_right = compare_component(index, *right, *right);
    if (forward == expected && backward == -expected && self_left == 0 && self_right == 0) {
      ++passed;
    } else {
      failures.push_back(c.dump() + ": got " + std::to_string(forward) + "/" + std::to_string(backward));
    }
  }
  std::cout << "urlpattern-compare-test-data.json: " << passed << "/" << total << " passed\n";
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace korvandel::url_pattern
