/*
 * Ties a release to the announced version at two points: the tab-separated fields of its
 * signature's trusted comment, and the version its unpacked bundle reports. The writer and the
 * reader of the signed field share one prefix constant, so a change to it alters both together.
 */
#include "updater/release_version.hpp"

#include "updater/app_bundle.hpp"

namespace korvandel::updater {

namespace {
constexpr std::string_view field_name = "version:";
}  // namespace

std::string signed_version_field(const semver::version& version) {
  return std::string(field_name) + version.to_string();
}

result<void> check_signed_version(std::string_view trusted_comment, std::string_view announced) {
  for (std::string_view rest = trusted_comment; !rest.empty();) {
    const auto tab = rest.find('\t');
    std::string_view field = rest.substr(0, tab);
    // The last field has no tab after it, so the rest becomes empty and ends the loop. With "a:1",
    // a tab and "version:1.2.0", the second pass takes the version field and stops.
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    if (!field.starts_with(field_name)) continue;
    field.remove_prefix(field_name.size());
    auto version = semver::parse(field);
    if (!version) {
      return fail("the release's signature names the version `" + std::string(field) +
                  "`, which is not a semantic version");
    }
    auto expected = semver::parse(announced);
    // An announced text that does not parse counts as a mismatch.
    if (!expected || *version != *expected) {
      return fail("the release is signed as version " + version->to_string() + ", not the announced " +
                  std::string(announced));
    }
  }
  return {};
}

result<void> check_bundle_version(const std::filesystem::path& bundle, const semver::version& announced) {
  auto version = bundle_version(bundle);
  if (!version) return fail("the update archive's bundle does not say its version: " + version.error().message);
  if (*version != announced) {
    return fail("the update archive holds version " + version->to_string() + ", not the announced " +
                announced.to_string());
  }
  return {};
}

}  // namespace korvandel::updater
