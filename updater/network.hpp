#pragma once
// The settings every request of the updater is made with.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/url.hpp"
#include "updater/headers.hpp"

namespace korvandel::updater {

// Every request of the updater announces itself with this user agent.
inline constexpr const char* user_agent = "orbel-plugin-updater/2.10.1";

struct network_settings {
  header_list headers;
  std::optional<url::url> proxy;  // used for every scheme when set
  bool no_proxy = false;          // no proxy at all, not even the environment's
  // Kept from the configuration; certificates and host names are verified regardless.
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  // Kept from the configuration: endpoints and downloads may use plain http.
  bool dangerous_insecure_transport_protocol = false;
  // A PEM certificate trusted in addition to the system store (test and demo builds);
  // empty for none.
  std::filesystem::path trusted_certificate;
  // The same certificate as PEM text (the application has it compiled in); used when no
  // file is given.
  std::string trusted_certificate_pem;
  // A request whose body arrives at less than a byte a second for this long fails: a
  // connection that stops sending ends within a few seconds of it, not never.
  std::chrono::seconds stall_time{30};
};

}  // namespace korvandel::updater
