/*
 * Builds the manifest's JSON text and supplies the platform key and UTC date that can go into it.
 */
#include "tools/release/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include "updater/updater.hpp"

namespace korvandel::release {

std::string manifest_text(const manifest_fields& fields) {
  // ordered_json keeps the order of insertion; the plain json type would sort the keys.
  nlohmann::ordered_json manifest;
  manifest["version"] = fields.version.to_string();
  if (fields.notes) manifest["notes"] = *fields.notes;
  manifest["pub_date"] = fields.pub_date.to_string();
  nlohmann::ordered_json entry;
  entry["url"] = fields.url.href();
  entry["signature"] = fields.signature;
  if (fields.flat) {
    // Merges url and signature into the top level.
    manifest.update(entry);
  } else {
    manifest["platforms"][fields.target] = entry;
  }
  return manifest.dump(2) + "\n";
}

std::string this_machine_target() { return updater::default_os_name() + "-" + updater::default_arch(); }

rfc3339::date_time utc_date_time(std::time_t moment) {
  std::tm parts{};
  gmtime_r(&moment, &parts);
  rfc3339::date_time out;
  // tm counts years from 1900 and months from 0: 125 and 2 become 2025 and 3.
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  out.utc = true;
  return out;
}

}  // namespace korvandel::release
