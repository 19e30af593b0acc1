#pragma once
// The last few results of a function of a string that is costly to compute and always gives
// the same result for the same text (parsing an origin, checking access for a command and a
// caller). A page sends nearly every call from one origin and repeats a handful of commands,
// so a few entries, compared in turn, catch almost every call without growing with what a
// page sends.
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvandel {

template <class Value, std::size_t Size = 8>
class recent_results {
 public:
  // The result for `key`: the one kept, or `compute(key)`, kept in place of the least
  // recently made. Safe to call from any thread; `compute` runs under the lock and must not
  // call back into this object.
  template <class Compute>
  Value get(std::string_view key, Compute&& compute) {
    std::lock_guard guard(lock_);
    for (auto& entry : entries_) {
      if (entry && entry->first == key) return entry->second;
    }
    Value value = std::forward<Compute>(compute)(key);
    entries_[next_].emplace(std::string(key), value);
    next_ = (next_ + 1) % Size;
    return value;
  }

 private:
  std::mutex lock_;
  std::array<std::optional<std::pair<std::string, Value>>, Size> entries_;
  std::size_t next_ = 0;
};

}  // namespace korvandel
