/*
 * Settles what an updater needs from its options: build_updater checks the endpoints, finds the
 * executable and derives the bundle path from it, then moves the options into the result. Each of
 * these three steps may fail, and the configuration is left whole until all have passed. The name
 * functions supply the defaults for operating system and processor.
 */
#include "updater/updater.hpp"

#include "updater/executable_path.hpp"

namespace korvandel::updater {

std::string default_os_name() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

// The compiler's target decides, not the machine the program runs on; a 32-bit x86 build reports
// "i686".
std::string default_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

result<updater> build_updater(updater_options options) {
  if (options.configuration.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  // Wrapping the given path in a result gives both branches one type, so the check below serves
  // either.
  auto executable =
      options.executable_path ? result<std::filesystem::path>(*options.executable_path) : starting_executable_path();
  if (!executable) return forward_error(executable);
  auto bundle = bundle_path_for(*executable);
  if (!bundle) return forward_error(bundle);

  auto& configuration = options.configuration;
  updater out;
  out.endpoints = std::move(configuration.endpoints);
  out.current_version = std::move(options.current_version);
  out.pubkey = std::move(configuration.pubkey);
  out.os_name = std::move(options.os_name);
  out.arch = std::move(options.arch);
  out.bundle_type = std::move(options.bundle_type);
  out.target = std::move(options.target);
  out.timeout = options.timeout;
  // Settings not assigned here keep their defaults, such as the stall time of 30 seconds.
  out.network.headers = std::move(options.headers);
  out.network.proxy = std::move(options.proxy);
  out.network.no_proxy = options.no_proxy;
  out.network.dangerous_accept_invalid_certs = configuration.dangerous_accept_invalid_certs;
  out.network.dangerous_accept_invalid_hostnames = configuration.dangerous_accept_invalid_hostnames;
  out.network.dangerous_insecure_transport_protocol = configuration.dangerous_insecure_transport_protocol;
  out.network.trusted_certificate = std::move(options.trusted_certificate);
  // Moved only now, because the bundle path above is derived from it.
  out.executable_path = std::move(*executable);
  out.bundle_path = std::move(*bundle);
  out.on_main_thread = std::move(options.on_main_thread);
  out.log = std::move(options.log);
  return out;
}

}  // namespace korvandel::updater
