/*
 * Turns an endpoint's JSON answer into a manifest and looks up the download for a platform key.
 * read_manifest takes the version, notes and date first, then fills either the platform map or the
 * single flat entry, never both, and find later chooses between them in the same order. Reading
 * stops at the first error, which goes back to the caller in place of a partly filled manifest.
 */
#include "updater/manifest.hpp"

#include "updater/json_fields.hpp"

namespace korvandel::updater {

namespace fields = json_fields;

namespace {

// Strips every leading "v" before parsing, so "v1.2.0" and "vv1.2.0" both reach the parser as
// "1.2.0"; a capital "V" stays.
result<semver::version> read_version(const nlohmann::json& value) {
  if (!value.is_string()) return unexpected(fields::invalid_type(value, "a version string"));
  std::string_view text = value.get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  return semver::parse(text);
}

result<url::url> read_url(const nlohmann::json& value) {
  if (!value.is_string()) return unexpected(fields::invalid_type(value, "a URL string"));
  return url::parse(value.get_ref<const std::string&>());
}

// Both fields are required and a null counts as a wrong type here, whereas the flat form treats a
// null as not set.
result<platform_entry> read_platform_entry(const nlohmann::json& value) {
  if (!value.is_object()) return unexpected(fields::invalid_type(value, "a platform entry object"));
  auto url_member = value.find("url");
  if (url_member == value.end()) return unexpected(fields::missing_field("url"));
  auto url = read_url(*url_member);
  if (!url) return forward_error(url);
  auto signature = value.find("signature");
  if (signature == value.end()) return unexpected(fields::missing_field("signature"));
  if (!signature->is_string()) return unexpected(fields::invalid_type(*signature, "a string"));
  return platform_entry{std::move(*url), signature->get<std::string>()};
}

// Folds an explicit null into absence, so callers test one pointer. It points into `object` and
// must not outlive it.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

// A map that lacks the key gives nullptr without falling back to `flat`. The pointer is into this
// manifest and must not outlive it.
const platform_entry* manifest::find(const std::string& key) const {
  if (!platforms) return flat ? &*flat : nullptr;
  auto it = platforms->find(key);
  return it == platforms->end() ? nullptr : &it->second;
}

std::string manifest::describe() const {
  std::string text = "manifest { version: " + version.to_string();
  // dump() adds the quotes and escapes line breaks, so notes of several lines stay on one line of
  // the record.
  if (notes) text += ", notes: " + nlohmann::json(*notes).dump();
  if (pub_date) text += ", pub_date: " + pub_date->to_string();
  if (platforms) {
    text += ", platforms: {";
    bool first = true;
    for (const auto& [key, entry] : *platforms) {
      text += (first ? " " : ", ") + nlohmann::json(key).dump() + ": " + entry.url.href();
      first = false;
    }
    text += " }";
  } else if (flat) {
    text += ", url: " + flat->url.href();
  }
  return text + " }";
}

result<manifest> read_manifest(const nlohmann::json& value) {
  if (!value.is_object()) return unexpected(fields::invalid_type(value, "an update manifest object"));
  manifest out;

  auto version_member = fields::find(value, "version", "name");
  if (!version_member) return forward_error(version_member);
  if (!*version_member) return unexpected(fields::missing_field("version"));
  auto version = read_version(**version_member);
  if (!version) return forward_error(version);
  out.version = std::move(*version);

  auto notes = fields::optional_string(member(value, "notes"));
  if (!notes) return forward_error(notes);
  out.notes = std::move(*notes);

  if (const auto* pub_date = member(value, "pub_date")) {
    if (!pub_date->is_string()) return unexpected(fields::invalid_type(*pub_date, "an RFC 3339 date-time string"));
    auto parsed = rfc3339::parse(pub_date->get_ref<const std::string&>());
    if (!parsed) return fail("invalid value for `pub_date`: " + parsed.error().message);
    out.pub_date = *parsed;
  }

  // A platform map wins over a top-level `url` and `signature`, which are then not read. An empty
  // map is accepted, and find returns nullptr for every key.
  if (const auto* platforms = member(value, "platforms")) {
    if (!platforms->is_object()) return unexpected(fields::invalid_type(*platforms, "a map"));
    out.platforms.emplace();
    for (const auto& [key, entry] : platforms->items()) {
      // One malformed entry rejects the whole manifest, even when it is for another platform.
      auto read = read_platform_entry(entry);
      if (!read) return forward_error(read);
      out.platforms->emplace(key, std::move(*read));
    }
    return out;
  }

  const auto* url_member = member(value, "url");
  if (!url_member) return fail("the `url` field was not set on the updater response");
  auto url = read_url(*url_member);
  if (!url) return forward_error(url);
  auto signature = fields::optional_string(member(value, "signature"));
  if (!signature) return forward_error(signature);
  if (!*signature) return fail("the `signature` field was not set on the updater response");
  out.flat = platform_entry{std::move(*url), std::move(**signature)};
  return out;
}

}  // namespace korvandel::updater
