#pragma once
// The window and webview tables: which labels exist and how they relate. The windows
// themselves belong to the platform; these tables are the shell's record of them.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::app {

struct window_record {
  std::string label;
};
struct webview_record {
  std::string label;
  std::string window_label;
};

class window_registry {
 public:
  // Fails with "a window with label `x` already exists".
  result<void> add_window(const std::string& label);
  // Fails with "a webview with label `x` already exists".
  result<void> add_webview(const std::string& label, const std::string& window_label);
  // Removes the window and its webviews; answers whether the window table is now empty.
  bool remove_window(const std::string& label);

  [[nodiscard]] bool has_window(const std::string& label) const;
  [[nodiscard]] bool has_webview(const std::string& label) const;
  [[nodiscard]] std::vector<std::string> window_labels() const;
  [[nodiscard]] std::vector<webview_record> webviews() const;
  [[nodiscard]] std::optional<std::string> window_of_webview(const std::string& webview_label) const;

 private:
  mutable std::mutex mutex_;
  std::vector<window_record> windows_;
  std::vector<webview_record> webviews_;
};

}  // namespace korvandel::app
