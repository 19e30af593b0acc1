#pragma once
// The updater's diagnostic records. They go to a sink that the caller may supply; the
// shell supplies none, so by default every record is discarded.
#include <functional>
#include <string_view>

namespace korvandel::updater {

enum class log_level { debug, error };

using log_sink = std::function<void(log_level, std::string_view)>;

inline void log(const log_sink& sink, log_level level, std::string_view text) {
  if (sink) sink(level, text);
}

}  // namespace korvandel::updater
