#pragma once
// The update manifest an endpoint answers with.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "support/rfc3339.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"

namespace korvandel::updater {

struct platform_entry {
  url::url url;
  std::string signature;
};

struct manifest {
  semver::version version;
  std::optional<std::string> notes;
  std::optional<rfc3339::date_time> pub_date;
  // The per-platform form; absent for the flat form, whose one entry serves every key.
  std::optional<std::map<std::string, platform_entry>> platforms;
  std::optional<platform_entry> flat;

  // The entry for a platform key, exact and case-sensitive.
  [[nodiscard]] const platform_entry* find(const std::string& key) const;
  // A short text for diagnostics.
  [[nodiscard]] std::string describe() const;
};

result<manifest> read_manifest(const nlohmann::json& value);

}  // namespace korvandel::updater
