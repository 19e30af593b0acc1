// Both transports' intake: the first byte picks the message channel or the custom
// scheme; for the scheme the input is split into a path, a content type and a body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/intake/channel_intake.hpp"
#include "bridge/intake/scheme_intake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace korvandel::bridge;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const auto frame = *korvandel::url::parse("https://app.korvandel.example/");
  if (data[0] % 2 == 0) {
    if (!parse_channel_message(text, frame)) (void)console_error_script("x");
    return 0;
  }
  // path \n content-type \n callback \n body
  std::string_view parts[4];
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    const auto nl = rest.find('\n');
    parts[i] = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  }
  parts[3] = rest;
  scheme_request request;
  request.method = "POST";
  request.uri = "ipc://localhost/" + std::string(parts[0]);
  request.headers.add("Content-Type", std::string(parts[1]));
  request.headers.add("Orbel-Invoke-Key", "key");
  request.headers.add("Origin", "https://app.korvandel.example");
  request.headers.add("Orbel-Callback", std::string(parts[2]));
  request.headers.add("Orbel-Error", "2");
  request.body.assign(parts[3].begin(), parts[3].end());
  (void)parse_scheme_request(request);
  return 0;
}
