/*
 * Turns the updater's JSON configuration into a config and holds its endpoints to https.
 * parse_config() stops at the first value it cannot accept, and read_config() runs
 * check_endpoints() on the outcome. The order matters, since the flag that permits insecure
 * transport must be read before an endpoint can be judged. check_secure_transport() stands apart
 * so that download() can put the archive's URL under the same rule.
 */
#include "updater/config.hpp"

#include "updater/json_fields.hpp"

namespace korvandel::updater {

namespace fields = json_fields;

namespace {

// A null pointer (no such member) and a JSON null both mean no Windows settings. An empty object
// is different: it gives a windows_config with its defaults, no arguments and passive mode.
result<std::optional<windows_config>> parse_windows(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::optional<windows_config>();
  if (!value->is_object()) return unexpected(fields::invalid_type(*value, "a windows configuration object"));
  windows_config windows;
  if (auto it = value->find("installerArgs"); it != value->end()) {
    // Only the object as a whole may be null; a null here or in installMode is a type error.
    if (!it->is_array()) return unexpected(fields::invalid_type(*it, "a sequence"));
    for (const auto& arg : *it) {
      if (!arg.is_string()) return unexpected(fields::invalid_type(arg, "a string"));
      windows.installer_args.push_back(arg.get<std::string>());
    }
  }
  if (auto it = value->find("installMode"); it != value->end()) {
    if (!it->is_string()) return unexpected(fields::invalid_type(*it, "a string"));
    const auto mode = it->get<std::string>();
    // Matched exactly, including case: "Quiet" is refused as an unknown variant.
    if (mode == "basicUi") {
      windows.mode = install_mode::basic_ui;
    } else if (mode == "quiet") {
      windows.mode = install_mode::quiet;
    } else if (mode == "passive") {
      windows.mode = install_mode::passive;
    } else {
      return fail("unknown variant `" + mode + "`, expected one of `basicUi`, `quiet`, `passive`");
    }
  }
  return std::optional<windows_config>(std::move(windows));
}

result<bool> read_flag(const nlohmann::json& value, std::string_view key, std::string_view alias) {
  auto member = fields::find(value, key, alias);
  if (!member) return forward_error(member);
  return fields::bool_or(*member, false);
}

}  // namespace

result<config> parse_config(const nlohmann::json& value) {
  if (!value.is_object()) return unexpected(fields::invalid_type(value, "an updater configuration object"));
  config out;

  // A missing or null list leaves no endpoints, which check_endpoints() accepts; it is check()
  // that fails later, having nobody to ask.
  if (auto it = value.find("endpoints"); it != value.end() && !it->is_null()) {
    if (!it->is_array()) return unexpected(fields::invalid_type(*it, "a sequence"));
    for (const auto& entry : *it) {
      if (!entry.is_string()) return unexpected(fields::invalid_type(entry, "a URL string"));
      auto parsed = url::parse(entry.get<std::string>());
      // One bad URL fails the whole configuration, so an endpoint is never dropped unnoticed.
      if (!parsed) return fail("invalid value for `endpoints`: " + parsed.error().message);
      out.endpoints.push_back(std::move(*parsed));
    }
  }

  auto pubkey = value.find("pubkey");
  // The one required member: leaving it out is an error of its own, and null fails the string test
  // below.
  if (pubkey == value.end()) return unexpected(fields::missing_field("pubkey"));
  if (!pubkey->is_string()) return unexpected(fields::invalid_type(*pubkey, "a string"));
  out.pubkey = pubkey->get<std::string>();

  const auto windows_member = value.find("windows");
  auto windows = parse_windows(windows_member != value.end() ? &*windows_member : nullptr);
  if (!windows) return forward_error(windows);
  out.windows = std::move(*windows);

  // Ties both spellings of a key to the config member it sets, so a further flag needs just a row
  // in the table.
  struct flag {
    std::string_view key, alias;
    bool config::*member;
  };
  static constexpr flag flags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &config::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &config::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &config::dangerous_accept_invalid_hostnames},
  };
  for (const auto& f : flags) {
    auto read = read_flag(value, f.key, f.alias);
    if (!read) return forward_error(read);
    out.*f.member = *read;
  }
  return out;
}

result<void> check_secure_transport(const url::url& target, std::string_view what, bool insecure_allowed) {
  if (insecure_allowed || target.scheme() == "https") return {};
  return fail("The " + std::string(what) + " must use a secure protocol like `https`.");
}

// Stops at the first endpoint that breaks the rule. An empty list passes.
result<void> check_endpoints(const config& configuration) {
  for (const auto& endpoint : configuration.endpoints) {
    auto secure = check_secure_transport(endpoint, "configured updater endpoint",
                                         configuration.dangerous_insecure_transport_protocol);
    if (!secure) return secure;
  }
  return {};
}

result<config> read_config(const nlohmann::json& value) {
  auto parsed = parse_config(value);
  // A reading error is returned before the transport rule runs, as there is no config to check
  // then.
  if (!parsed) return parsed;
  if (auto secure = check_endpoints(*parsed); !secure) return forward_error(secure);
  return parsed;
}

}  // namespace korvandel::updater
