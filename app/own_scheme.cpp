/*
 * Pairs the scheme name with a handler that ignores the request's content and responds before it
 * returns, keeping no state between requests.
 */
#include "app/own_scheme.hpp"

namespace korvandel::app {

platform::scheme_registration own_scheme_registration() {
  return {own_scheme, [](platform::scheme_request, platform::scheme_responder respond) {
            platform::scheme_response answer;
            answer.status = 404;
            answer.headers.emplace_back("Content-Type", "text/plain");
            respond(std::move(answer));
          }};
}

}  // namespace korvandel::app
