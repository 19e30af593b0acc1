// URLs and URL patterns from outside text: the first byte picks URL parsing (with and
// without a base; the serialisation must parse again to itself) or a pattern that is
// compiled and tested against the rest of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url.hpp"
#include "support/url_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace korvandel;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const auto base = *url::parse("https://app.korvandel.example/a/b?c#d");
  switch (data[0] % 3) {
    case 0:
      if (auto u = url::parse(text)) {
        auto again = url::parse(u->href());
        if (!again || again->href() != u->href()) std::abort();
        (void)u->origin();
      }
      break;
    case 1:
      if (auto u = url::parse(text, &base)) (void)u->pathname();
      break;
    default: {
      const auto split = text.find('\n');
      auto pattern = url_pattern::pattern::create(text.substr(0, split));
      if (pattern && split != std::string_view::npos) (void)pattern->test(text.substr(split + 1));
      break;
    }
  }
  return 0;
}
