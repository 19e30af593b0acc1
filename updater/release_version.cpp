#include "updater/release_version.hpp"

#include "updater/app_bundle.hpp"

namespace korvandel::updater {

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
