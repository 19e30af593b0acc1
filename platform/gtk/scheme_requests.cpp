#include "platform/gtk/scheme_requests.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace korvandel::platform::gtk {
namespace {

constexpr gsize read_chunk = gsize{256} << 10;

// A request whose handler lets it go unanswered stays open: the page is not told that its
// call was dropped. WebKit keeps every open request together with its body, though, so only
// so many stay open; past these bounds the oldest is failed, which the page sees as a
// failed load.
constexpr std::size_t open_unanswered_limit = 64;
constexpr std::size_t open_unanswered_bytes_limit = std::size_t{16} << 20;

const std::string over_limit_text = "request body exceeds the limit of " + std::to_string(body_limit) + " bytes";

// The layer's own answers carry what lets a page of any origin read them.
scheme_response plain_error(const std::string& message) {
  scheme_response response;
  response.status = 500;
  response.headers = {
      {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "*"}};
  response.body.assign(message.begin(), message.end());
  return response;
}

// The answer's body handed to WebKit as it is: the stream owns the vector, no copy is made.
bytes_ptr owned_bytes(bytes body) {
  auto* owner = new bytes(std::move(body));
  return bytes_ptr(g_bytes_new_with_free_func(owner->data(), owner->size(),
                                              [](gpointer data) { delete static_cast<bytes*>(data); }, owner));
}

void finish(WebKitURISchemeRequest* request, scheme_response response) {
  const auto size = static_cast<gssize>(response.body.size());
  bytes_ptr body = owned_bytes(std::move(response.body));
  object_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  object_ptr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void fail_unanswered(WebKitURISchemeRequest* request) {
  error_ptr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request was not answered"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

// The way from other threads back to the layer: answers and let-go requests use it, and it
// leads nowhere once the layer is gone.
struct scheme_requests::link {
  std::mutex mutex;
  platform* loop = nullptr;
  scheme_requests* owner = nullptr;  // read on the main thread only

  // Runs `work` on the main thread, at once when already there. Without the layer or its
  // loop, `work` is dropped unrun.
  void run_on_main(task work) {
    std::unique_lock lock(mutex);
    if (!loop) return;
    if (loop->is_main_thread()) {
      lock.unlock();
      work();
      return;
    }
    (void)loop->post(std::move(work));
  }
};

struct scheme_requests::binding {
  scheme_requests* owner;
  scheme_handler handler;
};

// A request from its arrival until it is handed to its handler or refused.
struct scheme_requests::arrival {
  binding* to = nullptr;
  object_ptr<WebKitURISchemeRequest> request;
  object_ptr<GInputStream> body;  // while it is being read
  scheme_request data;
  bool ready = false;    // read to its end, or it had no body
  bool refused = false;  // answered by the layer: its handler never sees it
};

// A request handed to its handler, until it is answered or the last copy of its responder
// is gone. WebKit's request is touched on the main thread only.
struct scheme_requests::call {
  call(std::shared_ptr<link> way_back, object_ptr<WebKitURISchemeRequest> engine_request, std::size_t size)
      : layer(std::move(way_back)), request(std::move(engine_request)), body_size(size) {}
  call(const call&) = delete;
  call& operator=(const call&) = delete;

  ~call() {
    if (!request) return;
    // Let go without an answer (or answered after the loop ended): the request goes back
    // to the main thread, where it is kept open or, when the loop is gone, left as it is.
    WebKitURISchemeRequest* left = request.release();
    const bool unanswered = !answered.load();
    layer->run_on_main([layer = layer, left, unanswered, size = body_size] {
      object_ptr<WebKitURISchemeRequest> held(left);
      if (unanswered && layer->owner) layer->owner->keep_open(std::move(held), size);
    });
  }

  // The first answer counts; it is given to WebKit on the main thread.
  static void answer(const std::shared_ptr<call>& self, scheme_response response) {
    if (self->answered.exchange(true)) return;
    self->layer->run_on_main([self, response = std::move(response)]() mutable {
      if (auto answered_request = std::move(self->request)) finish(answered_request.get(), std::move(response));
    });
  }

  std::shared_ptr<link> layer;
  object_ptr<WebKitURISchemeRequest> request;
  std::size_t body_size;
  std::atomic<bool> answered{false};
};

scheme_requests::scheme_requests(platform& loop, std::function<std::string(WebKitWebView*)> label_of)
    : label_of_(std::move(label_of)), link_(std::make_shared<link>()) {
  link_->loop = &loop;
  link_->owner = this;
}

scheme_requests::~scheme_requests() {
  std::lock_guard lock(link_->mutex);
  link_->loop = nullptr;
  link_->owner = nullptr;
}

void scheme_requests::add(WebKitWebContext* context, const scheme_registration& scheme) {
  auto key = std::make_pair(context, scheme.scheme);
  if (bindings_.count(key)) return;
  auto to = std::make_unique<binding>(binding{this, scheme.handler});
  webkit_web_context_register_uri_scheme(context, scheme.scheme.c_str(), on_request, to.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.scheme.c_str());
  bindings_.emplace(key, std::move(to));
}

void scheme_requests::on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* to = static_cast<binding*>(data);
  scheme_requests& self = *to->owner;
  auto item = std::make_shared<arrival>();
  item->to = to;
  item->request.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  scheme_request& r = item->data;
  r.webview_label = self.label_of_(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method ? method : "GET";
  r.uri = webkit_uri_scheme_request_get_uri(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<header_list*>(out)->emplace_back(name, value);
        },
        &r.headers);
  }
  self.arriving_.push_back(item);
  item->body.reset(webkit_uri_scheme_request_get_http_body(request));
  if (!item->body) {
    item->ready = true;
  } else if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
             static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > body_limit) {
    self.refuse(*item, over_limit_text);
  } else if (!self.read_at_once(*item)) {
    self.read_more(item);
    return;
  }
  self.hand_over_ready();
}

// WebKit hands the body over already in memory: such a stream is read here, straight into
// the request's buffer, instead of one loop turn per chunk. A stream that knows its size
// fills a buffer of exactly that size; a small chunk on the stack then finds the end (or
// takes whatever the size did not cover), so no buffer larger than the body is made or
// cleared. Reads that would block (a body still arriving) leave the rest to the asynchronous
// reads.
bool scheme_requests::read_at_once(arrival& item) {
  GInputStream* stream = item.body.get();
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    return false;
  }
  auto& body = item.data.body;
  std::size_t expected = 0;
  if (G_IS_SEEKABLE(stream) && g_seekable_can_seek(G_SEEKABLE(stream))) {
    const goffset at = g_seekable_tell(G_SEEKABLE(stream));
    if (g_seekable_seek(G_SEEKABLE(stream), 0, G_SEEK_END, nullptr, nullptr)) {
      const goffset end = g_seekable_tell(G_SEEKABLE(stream));
      if (g_seekable_seek(G_SEEKABLE(stream), at, G_SEEK_SET, nullptr, nullptr) && end > at) {
        // One byte past the limit is enough to know that a body is over it.
        expected = std::min<std::size_t>(static_cast<std::size_t>(end - at), body_limit + 1);
      }
    }
  }
  std::array<std::uint8_t, 4096> chunk;  // left uninitialised: only what is read is used
  for (;;) {
    const std::size_t used = body.size();
    const bool direct = used < expected;
    if (direct) body.resize(expected);
    std::uint8_t* into = direct ? body.data() + used : chunk.data();
    const std::size_t room = direct ? expected - used : std::min<std::size_t>(chunk.size(), body_limit + 1 - used);
    GError* failure = nullptr;
    const gssize got =
        g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), into, room, nullptr, &failure);
    error_ptr error(failure);
    const auto read = static_cast<std::size_t>(std::max<gssize>(got, 0));
    if (direct) {
      body.resize(used + read);
    } else {
      body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(read));
    }
    if (got == 0) {
      item.body.reset();
      item.ready = true;
      return true;
    }
    if (got < 0) {
      if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) return false;
      refuse(item, std::string("the request body could not be read: ") + error->message);
      return true;
    }
    if (body.size() > body_limit) {
      refuse(item, over_limit_text);
      return true;
    }
  }
}

void scheme_requests::read_more(const std::shared_ptr<arrival>& item) {
  // One byte past the limit is enough to know that a body is over it.
  const std::size_t room = body_limit + 1 - item->data.body.size();
  g_input_stream_read_bytes_async(item->body.get(), std::min<std::size_t>(read_chunk, room), G_PRIORITY_DEFAULT,
                                  nullptr, on_body_read, new std::weak_ptr<arrival>(item));
}

void scheme_requests::on_body_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<arrival>> token(static_cast<std::weak_ptr<arrival>*>(data));
  GError* failure = nullptr;
  bytes_ptr chunk(g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &failure));
  error_ptr error(failure);
  auto item = token->lock();
  if (!item) return;  // the layer is gone
  scheme_requests& self = *item->to->owner;
  if (!chunk) {
    self.refuse(*item, std::string("the request body could not be read: ") + (error ? error->message : "no data"));
  } else {
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
    if (size == 0) {
      item->body.reset();
      item->ready = true;
    } else if (item->data.body.size() + size > body_limit) {
      self.refuse(*item, over_limit_text);
    } else {
      item->data.body.insert(item->data.body.end(), bytes, bytes + size);
      self.read_more(item);
      return;
    }
  }
  self.hand_over_ready();
}

void scheme_requests::refuse(arrival& item, const std::string& message) {
  item.body.reset();
  item.ready = item.refused = true;
  finish(item.request.get(), plain_error(message));
  item.request.reset();
  item.data = {};
}

void scheme_requests::hand_over_ready() {
  // A handler may run a nested loop in which more bodies are read; this outer call then
  // goes on with them, so that handlers still see the requests in the order they arrived.
  if (handing_over_) return;
  handing_over_ = true;
  while (!arriving_.empty() && arriving_.front()->ready) {
    std::shared_ptr<arrival> item = std::move(arriving_.front());
    arriving_.pop_front();
    if (item->refused) continue;
    auto pending = std::make_shared<call>(link_, std::move(item->request), item->data.body.size());
    scheme_responder respond = [pending](scheme_response response) { call::answer(pending, std::move(response)); };
    item->to->handler(std::move(item->data), std::move(respond));
  }
  handing_over_ = false;
}

void scheme_requests::keep_open(object_ptr<WebKitURISchemeRequest> request, std::size_t body_size) {
  open_unanswered_bytes_ += body_size;
  open_unanswered_.emplace_back(std::move(request), body_size);
  while (open_unanswered_.size() > open_unanswered_limit || open_unanswered_bytes_ > open_unanswered_bytes_limit) {
    auto oldest = std::move(open_unanswered_.front());
    open_unanswered_.pop_front();
    open_unanswered_bytes_ -= oldest.second;
    fail_unanswered(oldest.first.get());
  }
}

}  // namespace korvandel::platform::gtk
