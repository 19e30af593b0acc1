#pragma once
// The generated context: everything compiled into the program that the run routine needs,
// built once at start-up.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/managed_state.hpp"
#include "support/semver.hpp"

namespace korvandel::app {

struct package_info {
  std::string name;
  semver::version version;
  std::string description;
  std::string package_name;
  std::string authors;
};

struct context {
  configuration config;
  std::vector<std::uint8_t> default_window_icon;  // 32 x 32 RGBA, rows top to bottom
  package_info package;
  std::string pattern;  // "brownfield": no isolation frame
  // What the program compiles in for the layers above: the capability table.
  managed_state managed;
  std::vector<std::string> global_api_scripts;  // the core bundle, then one per command set
};

// Builds the context from the embedded configuration.
result<context> generate_context();
// Builds it from a configuration document (tests).
result<context> make_context(const nlohmann::json& document, std::string trusted_certificate_pem = {});

}  // namespace korvandel::app
