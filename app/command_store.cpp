/*
 * Validates command sets and keeps them in one ordered list behind a recursive mutex. Setup steps
 * and event hooks run with that mutex held: they may call back into the store on the same thread,
 * while other threads wait until they return. Such a callback must not call add(), which would
 * change the vector being walked.
 */
#include "app/command_store.hpp"

#include <algorithm>

namespace korvandel::app {

result<command_set> build_command_set(command_set set) {
  if (set.name == "core" || set.name == "orbel") {
    return fail("plugin identifier `" + set.name + "` is reserved for the shell");
  }
  if (set.name.empty()) return fail("plugin identifier must not be empty");
  return set;
}

void command_store::add(command_set set) {
  std::lock_guard lock(mutex_);
  // A replacement goes to the end and counts as uninitialised: with a and b stored, adding a again
  // gives b, a. The erase compares set.name, so it must come before the move.
  std::erase_if(entries_, [&](const entry& e) { return e.set.name == set.name; });
  entries_.push_back({std::move(set), false});
}

result<void> command_store::initialize(app_handle& app,
                                       const std::function<const nlohmann::json&(std::string_view)>& config_of) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.initialized) continue;
    // Marked before the setup step runs, so a set whose setup fails is not tried again by a later
    // call, and a nested call skips it.
    e.initialized = true;
    if (!e.set.setup) continue;
    auto done = e.set.setup(app, config_of(e.set.name));
    if (!done) return fail("failed to initialize plugin `" + e.set.name + "`: " + done.error().message);
  }
  return {};
}

void command_store::dispatch_event(app_handle& app, const run_event& event) {
  std::lock_guard lock(mutex_);
  for (auto& e : entries_) {
    if (e.set.on_event) e.set.on_event(app, event);
  }
}

bool command_store::contains(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const entry& e) { return e.set.name == name; });
}

std::vector<std::string> command_store::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.set.name);
  return out;
}

std::vector<page_script> command_store::page_scripts() const {
  std::lock_guard lock(mutex_);
  std::vector<page_script> out;
  for (const auto& e : entries_) out.insert(out.end(), e.set.scripts.begin(), e.set.scripts.end());
  return out;
}

}  // namespace korvandel::app
