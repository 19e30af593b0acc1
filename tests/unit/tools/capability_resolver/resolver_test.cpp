// Resolving a capability against permission manifests: expansion of default sets,
// contexts, scopes and the errors that stop the build.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/capability_resolver/emit.hpp"
#include "tools/capability_resolver/resolve.hpp"

namespace korvandel::capability {
namespace {

// Two small manifests: "core:demo" whose default set reaches into "extra".
std::vector<manifest> demo_manifests() {
  manifest core{.name = "core", .command_set = {}, .default_set = {"core:demo:default"}, .permissions = {}};
  manifest demo{
      .name = "core:demo", .command_set = "demo", .default_set = {"allow-a", "extra:allow-c"}, .permissions = {}};
  demo.permissions["allow-a"] = {"allow-a", {"a"}, {}, std::nullopt};
  demo.permissions["allow-b"] = {"allow-b", {"b"}, {}, scope_values{{nlohmann::json{{"path", "/x"}}}, {}}};
  demo.permissions["deny-a"] = {"deny-a", {}, {"a"}, std::nullopt};
  manifest extra{.name = "extra", .command_set = "extra", .default_set = {}, .permissions = {}};
  extra.permissions["allow-c"] = {"allow-c", {"c"}, {}, std::nullopt};
  extra.permissions["everywhere"] = {"everywhere", {}, {}, scope_values{{1, 2}, {3}}};
  return {core, demo, extra};
}

capability demo_capability(std::vector<std::string> permissions) {
  capability cap;
  cap.identifier = "demo";
  cap.windows = {"main"};
  cap.local = true;
  cap.remote_urls = {"https://a.example", "https://a.example/*"};
  cap.permissions = std::move(permissions);
  return cap;
}

TEST(AclResolver, ExpandsDefaultSetsRecursivelyAndEachPermissionOnce) {
  const auto manifests = demo_manifests();
  const auto expanded = expand_permissions(manifests, {"core:default", "core:demo:allow-a", "extra:allow-c"});
  ASSERT_TRUE(expanded.has_value()) << expanded.error().message;
  std::vector<std::string> ids;
  for (const auto& [m, p] : *expanded) ids.push_back(m->name + ":" + p->identifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"core:demo:allow-a", "extra:allow-c"}));
}

TEST(AclResolver, OneEntryPerContextAndScopesByKind) {
  const auto manifests = demo_manifests();
  const auto table = resolve(
      manifests, demo_capability({"core:default", "core:demo:allow-b", "core:demo:deny-a", "extra:everywhere"}));
  ASSERT_TRUE(table.has_value()) << table.error().message;

  ASSERT_EQ(table->allowed.size(), 3u);
  const auto& a = table->allowed.at("plugin:demo|a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_TRUE(a[0].local);
  EXPECT_EQ(a[1].remote_url, "https://a.example");
  EXPECT_EQ(a[2].remote_url, "https://a.example/*");
  EXPECT_EQ(a[2].windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(table->allowed.contains("plugin:extra|c"));

  // A scope on a permission with commands becomes a command scope its entries point to.
  const auto& b = table->allowed.at("plugin:demo|b");
  ASSERT_EQ(b.size(), 3u);
  ASSERT_TRUE(b[0].scope_id.has_value());
  EXPECT_EQ(table->command_scopes.at(*b[0].scope_id).allow[0]["path"], "/x");

  // A scope on a permission without commands becomes its set's global scope.
  EXPECT_EQ(nlohmann::json(table->global_scopes.at("extra").allow).dump(), "[1,2]");
  EXPECT_EQ(nlohmann::json(table->global_scopes.at("extra").deny).dump(), "[3]");

  EXPECT_EQ(table->denied.at("plugin:demo|a").size(), 3u);
}

TEST(AclResolver, RefusesUnknownReferencesAndBadCapabilities) {
  const auto manifests = demo_manifests();
  EXPECT_FALSE(resolve(manifests, demo_capability({"core:demo:allow-z"})).has_value());
  EXPECT_FALSE(resolve(manifests, demo_capability({"nowhere:allow-a"})).has_value());
  EXPECT_FALSE(resolve(manifests, demo_capability({"allow-a"})).has_value());

  EXPECT_FALSE(parse_capability(nlohmann::json::parse(R"({"identifier":"x","windows":["main"]})")).has_value());
  EXPECT_FALSE(parse_capability(nlohmann::json::parse(R"({"identifier":"x","permissions":[]})")).has_value());
  const auto ok = parse_capability(nlohmann::json::parse(
      R"({"identifier":"x","windows":["main"],"local":true,"remote":{"urls":["https://h"]},"permissions":["p:q"]})"));
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(ok->remote_urls, std::vector<std::string>{"https://h"});
}

TEST(AclResolver, StringLiteralsSurviveAnyBytes) {
  EXPECT_EQ(cpp_string_literal(R"({"url":"a\b"})"), R"("{\"url\":\"a\\b\"}")");
  EXPECT_EQ(cpp_string_literal("a\n?\xc3\xa9"), R"("a\012\077\303\251")");
}

}  // namespace
}  // namespace korvandel::capability
