#pragma once
// The window manager's view of a window, as it publishes it in the window's properties,
// read over a connection of the test's own. No X type appears here: the X headers define
// names that clash with other code.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvandel::platform::layer_test {

// Watches the properties of one window that hold atoms (_NET_WM_STATE, ...) or numbers
// (_NET_FRAME_EXTENTS, ...): every change from the watch's creation on is seen.
class x_property_watch {
 public:
  // `window` is the X id, e.g. "0x2000003".
  explicit x_property_watch(const std::string& window);
  ~x_property_watch();
  x_property_watch(const x_property_watch&) = delete;
  x_property_watch& operator=(const x_property_watch&) = delete;

  // What the property holds now: atom names, or numbers in decimal.
  [[nodiscard]] std::vector<std::string> values(const std::string& property);
  // Waits until `done` accepts the property's values, checked now and after each change
  // of it; false when 30 s pass first.
  bool wait(const std::string& property, const std::function<bool(const std::vector<std::string>&)>& done);

 private:
  struct connection;
  std::unique_ptr<connection> x_;
};

// Whether some client holds the pointer grabbed (the test's own grab attempt is refused).
[[nodiscard]] bool x_pointer_grabbed();

// A window's rectangle in root coordinates.
struct x_rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Waits for a shown popup (a window the window manager does not handle: a menu, a
// tooltip) that `match` accepts, checked now and whenever a window is shown, moved or
// resized; none when 30 s pass first.
[[nodiscard]] std::optional<x_rect> x_wait_popup(const std::function<bool(const x_rect&)>& match);

}  // namespace korvandel::platform::layer_test
