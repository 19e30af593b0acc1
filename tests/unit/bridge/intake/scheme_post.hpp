#pragma once
// A well-formed POST of the page's transport: JSON body, key, origin and callback ids 17/18.
#include <string>
#include <string_view>

#include "bridge/intake/scheme_intake.hpp"

namespace korvandel::testing {

// `command_path` is the percent-encoded command name, as in the URL.
inline bridge::scheme_request scheme_post(std::string_view command_path, std::string_view body) {
  bridge::scheme_request r;
  r.method = "POST";
  r.uri = "ipc://localhost/" + std::string(command_path);
  r.headers.add("Content-Type", "application/json");
  r.headers.add("Orbel-Invoke-Key", "0123456789abcdefghij");
  r.headers.add("Origin", "https://app.korvandel.example");
  r.headers.add("Orbel-Callback", "17");
  r.headers.add("Orbel-Error", "18");
  r.body.assign(body.begin(), body.end());
  return r;
}

}  // namespace korvandel::testing
