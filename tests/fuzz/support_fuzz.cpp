// The small text parsers: versions, date-times, MIME types, Z85 and base64. The first
// byte picks the parser; every result that parses must write back and parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/base64.hpp"
#include "support/mime.hpp"
#include "support/rfc3339.hpp"
#include "support/semver.hpp"
#include "support/z85.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using namespace korvandel;
  switch (data[0] % 5) {
    case 0:
      if (auto v = semver::parse(text)) {
        auto again = semver::parse(v->to_string());
        if (!again || *again != *v) std::abort();
      }
      break;
    case 1:
      if (auto t = rfc3339::parse(text)) {
        auto again = rfc3339::parse(t->to_string());
        if (!again || again->to_string() != t->to_string()) std::abort();
      }
      break;
    case 2:
      if (auto m = mime::parse(text)) {
        auto again = mime::parse(m->to_string());
        if (!again || *again != *m) std::abort();
      }
      break;
    case 3:
      if (auto bytes = z85::decode(text)) {
        if (auto encoded = z85::encode(*bytes); !encoded || *encoded != text) std::abort();
      }
      break;
    default:
      if (auto bytes = base64::decode(text)) {
        if (base64::encode(*bytes) != text) std::abort();
      }
      break;
  }
  return 0;
}
