#pragma once
// The update manifest (latest.json) of a release, in the per-platform form or the flat one.
#include <ctime>
#include <optional>
#include <string>

#include "support/rfc3339.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"

namespace korvandel::release {

struct manifest_fields {
  semver::version version;
  std::optional<std::string> notes;
  rfc3339::date_time pub_date;
  url::url url;
  std::string signature;  // base64 of the signature file, as the updater takes it
  std::string target;     // the platform key of the per-platform form
  bool flat = false;      // url and signature at the top, for every platform
};

// The manifest's JSON text: version, notes (when given), pub_date, then either platforms
// with one entry for the target or the flat url and signature.
[[nodiscard]] std::string manifest_text(const manifest_fields& fields);

// The platform key of this machine without a bundle type ("linux-x86_64"): the second key the
// updater tries, so that every packaging of the shell on this platform finds it.
[[nodiscard]] std::string this_machine_target();

// A moment as an RFC 3339 date-time in UTC, to the second.
[[nodiscard]] rfc3339::date_time utc_date_time(std::time_t moment);

}  // namespace korvandel::release
