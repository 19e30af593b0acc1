/*
 * Builds the start-up context from the configuration compiled into the program. generate_context
 * parses the embedded text and make_context reads the document, checks the version and fills in
 * the icon and package details. A failure at any of these steps is returned as an error, and no
 * partly filled context gets out.
 */
#include "app/context.hpp"

namespace korvandel::app {
namespace {

// The default window icon: a dark square with a lighter frame.
std::vector<std::uint8_t> default_icon() {
  constexpr int side = 32;
  std::vector<std::uint8_t> pixels(side * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // The frame is two pixels wide: columns and rows 0, 1, 30 and 31.
      bool edge = x < 2 || y < 2 || x >= side - 2 || y >= side - 2;
      std::uint8_t shade = edge ? 0xd0 : 0x12;
      // Four bytes per pixel, row by row: x = 1, y = 2 starts at byte (2 * 32 + 1) * 4 = 260.
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * side + x) * 4)];
      p[0] = p[1] = p[2] = shade;
      p[3] = 0xff;
    }
  }
  return pixels;
}

}  // namespace

result<context> make_context(const nlohmann::json& document, std::string trusted_certificate_pem) {
  auto config = read_configuration(document);
  if (!config) return unexpected(config.error());
  auto version = semver::parse(config->version);
  if (!version) return fail("version: " + version.error().message);
  context ctx;
  ctx.config = std::move(*config);
  ctx.config.trusted_certificate_pem = std::move(trusted_certificate_pem);
  ctx.default_window_icon = default_icon();
  // Reads the name from ctx.config because the local config has been moved from.
  ctx.package = {ctx.config.product_name, *version, "Korvandel desktop shell", "korvandel-desktop",
                 "Korvandel developers"};
  ctx.pattern = ctx.config.security.pattern;
  return ctx;
}

result<context> generate_context() {
  // With exceptions switched off, bad JSON comes back as a discarded value.
  auto document = nlohmann::json::parse(embedded_configuration_text(), nullptr, false);
  if (document.is_discarded()) return fail("the embedded configuration is not valid JSON");
  return make_context(document, std::string(embedded_trusted_certificate()));
}

}  // namespace korvandel::app
