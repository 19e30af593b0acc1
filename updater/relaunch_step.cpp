/*
 * Reads this process's arguments and hands them to relaunch, which never returns.
 */
#include "updater/relaunch_step.hpp"

#include "updater/relaunch.hpp"

namespace korvandel::updater {

void relaunch_application(const app::app_handle& /*app*/) {
  const auto arguments = process_arguments();
  relaunch(arguments);
}

}  // namespace korvandel::updater
