#pragma once
// Objects that the layers above the application keep in it, one per type: the access
// check's table, the event listeners, the channel data queue. The application owns them
// without knowing their types. Filled before the event loop runs, read-only afterwards, so
// reading needs no lock.
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace korvandel::app {

class managed_state {
 public:
  // Keeps `value` as the object of type T (replacing an earlier one).
  template <class T>
  void manage(std::shared_ptr<T> value) {
    entries_[std::type_index(typeid(T))] = std::move(value);
  }

  // The object of type T, or null when none was given.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    const auto found = entries_.find(std::type_index(typeid(T)));
    return found == entries_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

  // Takes every object of `other`; its objects win over ones of the same type.
  void merge(managed_state other) {
    for (auto& [type, value] : other.entries_) entries_[type] = std::move(value);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace korvandel::app
