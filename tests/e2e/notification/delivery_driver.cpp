// Drives the desktop-notification delivery alone, without the shell: reads one JSON object
// per line from standard input ({"title", "body", "sound", "identifier"}; "body" and
// "sound" may be missing), delivers it, and answers "delivered" or "not delivered" on a
// line of its own.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/gtk/notifications.hpp"

int main() {
  using json = nlohmann::json;
  std::string line;
  while (std::getline(std::cin, line)) {
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
      std::cout << "bad request" << std::endl;
      continue;
    }
    korvandel::platform::platform::notification n;
    n.app_identifier = request.value("identifier", "");
    n.title = request.value("title", "");
    if (request.contains("body")) n.body = request["body"].get<std::string>();
    if (request.contains("sound")) n.sound = request["sound"].get<std::string>();
    const bool delivered = korvandel::platform::gtk::notifications::deliver(n);
    std::cout << (delivered ? "delivered" : "not delivered") << std::endl;
  }
  return 0;
}
