#pragma once
// Requests on the custom schemes that webviews register, from WebKit to the shell's
// scheme_handler and back. Bodies are read without blocking the loop and only up to
// body_limit bytes; handlers get the requests on the main thread in the order they arrived;
// answers may come from any thread.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/handles.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

// The largest request body a handler is given. The largest invokes a page makes carry
// pixels as JSON arrays of numbers, at most four bytes a channel: a full-HD RGBA image is
// under 32 MiB. Texts, menus and notifications are a small fraction of that. A larger body
// is refused with a 500 answer before it is read to its end.
inline constexpr std::size_t body_limit = std::size_t{64} << 20;

class scheme_requests {
 public:
  // `loop` brings answers from other threads to the main thread; `label_of` names the
  // webview a request came from (empty when it is none of the layer's).
  scheme_requests(platform& loop, std::function<std::string(WebKitWebView*)> label_of);
  ~scheme_requests();
  scheme_requests(const scheme_requests&) = delete;
  scheme_requests& operator=(const scheme_requests&) = delete;

  // Registers `scheme` on `context` (secure, CORS-enabled). The first registration of a
  // scheme on a context wins; later ones change nothing.
  void add(WebKitWebContext* context, const scheme_registration& scheme);

 private:
  struct link;
  struct binding;
  struct arrival;
  struct call;

  static void on_request(WebKitURISchemeRequest* request, gpointer binding);
  static void on_body_read(GObject* stream, GAsyncResult* result, gpointer arrival);
  bool read_at_once(arrival& item);
  void read_more(const std::shared_ptr<arrival>& item);
  void refuse(arrival& item, const std::string& message);
  void hand_over_ready();
  void keep_open(object_ptr<WebKitURISchemeRequest> request, std::size_t body_size);

  std::function<std::string(WebKitWebView*)> label_of_;
  std::shared_ptr<link> link_;
  std::map<std::pair<WebKitWebContext*, std::string>, std::unique_ptr<binding>> bindings_;
  // Requests not yet handed over, in the order they arrived.
  std::deque<std::shared_ptr<arrival>> arriving_;
  bool handing_over_ = false;
  // Requests whose handler let them go without an answer, oldest first, with their body sizes.
  std::deque<std::pair<object_ptr<WebKitURISchemeRequest>, std::size_t>> open_unanswered_;
  std::size_t open_unanswered_bytes_ = 0;
};

}  // namespace korvandel::platform::gtk
