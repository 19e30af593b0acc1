// Prints the notification page script as the set registers it, for page_script.test.js.
#include <iostream>

#include "commands/notification/notification_set.hpp"

int main() {
  std::cout << korvandel::commands::notification::page_script();
  return 0;
}
