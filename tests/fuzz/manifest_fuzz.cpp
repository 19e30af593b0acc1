// The update manifest, as the update check takes an endpoint's answer: the body read as
// JSON and written out again for the debug log, then read as a manifest, described, its
// version compared with the running one and its platform entry chosen, with and without a
// target override. A manifest that reads must describe a version that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "support/semver.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "updater/check.hpp"
#include "updater/manifest.hpp"
#include "updater/updater.hpp"

namespace {

using namespace korvandel;

const updater::updater& running(bool with_target) {
  static const auto make = [](bool target) {
    updater::updater u;
    u.current_version = *semver::parse("0.1.1");
    u.os_name = "linux";
    u.arch = "x86_64";
    u.bundle_type = "app";
    if (target) u.target = "linux-x86_64";
    return u;
  };
  static const updater::updater plain = make(false), targeted = make(true);
  return with_target ? targeted : plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = updater::parse_response(fuzz::text_of(data, size));
  if (!parsed) return 0;
  (void)parsed->dump();

  auto release = updater::read_manifest(*parsed);
  if (!release) return 0;
  (void)release->describe();
  const std::string version = release->version.to_string();
  if (auto again = semver::parse(version); !again || *again != release->version) {
    fuzz::fault("a manifest's version does not read back", version);
  }
  for (bool with_target : {false, true}) {
    const auto& u = running(with_target);
    (void)(release->version > u.current_version);
    if (auto entry = updater::select_platform(u, *release)) (void)entry->url.href();
  }
  return 0;
}
