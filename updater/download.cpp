#include "updater/download.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "updater/config.hpp"
#include "updater/http_client.hpp"
#include "updater/release_version.hpp"
#include "updater/status_text.hpp"
#include "updater/verify.hpp"

namespace korvandel::updater {

namespace {

// The most the hashing thread reads at once (what a remapping of the buffer may wait for),
// and how much arrives before it is woken.
constexpr std::size_t hash_slice = 1u << 20;

// How far ahead of the bytes received the hashing thread, when it has nothing to hash, has
// the buffer's memory supplied, and in what steps.
constexpr std::size_t prefault_window = 32u << 20;
constexpr std::size_t prefault_step = 2u << 20;

// Takes the archive's bytes into the buffer as they arrive. For a prehashed signature a
// thread of its own feeds them to the verifier meanwhile, so that hashing runs beside the
// transfer rather than in its way: the receiving thread appends and publishes how much the
// buffer holds, the hashing thread hashes what is published, in order. When it has caught
// up, it has the system supply the memory of the room ahead, so that the receiving thread
// does not stop for that either. Whatever moves or resizes the buffer (taking room,
// remapping when the body outgrows it) waits until the hashing thread is not inside it.
class archive_receiver {
 public:
  archive_receiver(byte_buffer& archive, signature_verifier& verifier) : archive_(archive), verifier_(verifier) {
    if (!verifier.hashes_pieces()) return;  // the legacy form reads the whole archive at the end
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      inline_hashing_ = true;  // no thread to be had: the receiving thread hashes as it goes
    }
  }
  archive_receiver(const archive_receiver&) = delete;
  archive_receiver& operator=(const archive_receiver&) = delete;
  // Stops without hashing the rest: the download failed.
  ~archive_receiver() { stop(true); }

  // Room for `capacity` bytes, as a hint (see byte_buffer::reserve).
  void reserve(std::size_t capacity) {
    std::unique_lock moving(inside_, std::defer_lock);
    if (worker_.joinable()) moving.lock();
    archive_.reserve(capacity);
  }

  // Appends the next piece of the body.
  void append(std::span<const std::uint8_t> piece) {
    if (!worker_.joinable()) {
      archive_.append(piece);
      if (inline_hashing_) verifier_.update(piece);
      return;
    }
    if (archive_.has_room_for(piece.size())) {
      archive_.append(piece);
    } else {
      const std::lock_guard moving(inside_);
      archive_.append(piece);
    }
    const std::size_t size = archive_.size();
    published_.store(size, std::memory_order_release);
    // Woken for a slice at a time, not for every piece: a piece is often one TLS record.
    if (size - notified_ >= hash_slice) {
      notified_ = size;
      published_.notify_one();
    }
  }

  // Returns once every byte appended has been hashed; the body is complete.
  void finish() { stop(false); }

 private:
  static constexpr std::size_t closed = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);

  void stop(bool abandon) {
    if (!worker_.joinable()) return;
    abandoned_.store(abandon, std::memory_order_relaxed);
    published_.fetch_or(closed, std::memory_order_release);
    published_.notify_one();
    worker_.join();
  }

  // The hashing thread.
  void run() {
    std::size_t hashed = 0;
    for (;;) {
      const std::size_t state = published_.load(std::memory_order_acquire);
      const std::size_t ready = state & ~closed;
      if ((state & closed) && (ready == hashed || abandoned_.load(std::memory_order_relaxed))) return;
      if (ready == hashed) {
        if (!prefault_ahead(ready)) published_.wait(state, std::memory_order_acquire);
        continue;
      }
      const std::size_t length = std::min(ready - hashed, hash_slice);
      const std::lock_guard reading(inside_);
      verifier_.update({archive_.data() + hashed, length});
      hashed += length;
    }
  }

  // Has the next step of the room beyond `ready` (the bytes held) supplied, up to a window
  // ahead; false when there is nothing (more) to do now.
  bool prefault_ahead(std::size_t ready) {
    if (!prefaulting_) return false;
    prefaulted_ = std::max(prefaulted_, ready);
    if (prefaulted_ - ready >= prefault_window) return false;
    const std::lock_guard inside(inside_);
    if (prefaulted_ >= archive_.capacity()) return false;
    prefaulting_ = archive_.prefault(prefaulted_, prefault_step);
    prefaulted_ += prefault_step;
    return prefaulting_;
  }

  byte_buffer& archive_;
  signature_verifier& verifier_;
  std::mutex inside_;  // held by the hashing thread while it reads or prefaults the buffer
  std::atomic<std::size_t> published_{0};  // bytes in the buffer, and `closed` once no more come
  std::atomic<bool> abandoned_{false};     // set before `closed`: stop without hashing the rest
  std::size_t notified_ = 0;               // the receiving thread's: `published_` when last woken
  std::size_t prefaulted_ = 0;             // the hashing thread's: how far the room is supplied
  bool prefaulting_ = true;                // the hashing thread's: false once the system refused
  bool inline_hashing_ = false;
  std::thread worker_;
};

}  // namespace

result<byte_buffer> download(const update& record, const chunk_callback& on_chunk,
                             const finished_callback& on_finished, std::uint64_t size_limit) {
  // The archive comes under the same rule as the endpoints that named it.
  auto secure = check_secure_transport(record.download_url, "update download URL",
                                       record.network.dangerous_insecure_transport_protocol);
  if (!secure) return forward_error(secure);
  // What the buffer can hold at all, and what this download takes.
  const std::uint64_t limit = std::min<std::uint64_t>(size_limit, std::numeric_limits<std::size_t>::max());

  header_list headers = record.network.headers;
  add_header_if_missing(headers, "Accept", "application/octet-stream");

  auto client = http_client::create(record.network, record.timeout, record.log);
  if (!client) return forward_error(client);

  // The body is copied once, into `archive`, and a prehashed signature is hashed from there
  // while the rest arrives; the legacy form reads the whole archive at the end.
  byte_buffer archive;
  signature_verifier verifier(record.signature, record.pubkey);
  archive_receiver receiver(archive, verifier);
  std::optional<std::uint64_t> content_length;
  bool too_large = false;
  auto head = client->get(
      record.download_url, headers,
      [&content_length, &receiver, &too_large, limit](const response_head& h) {
        if (h.status < 200 || h.status > 299) return false;
        if (auto value = find_header(h.headers, "Content-Length")) content_length = parse_content_length(*value);
        too_large = content_length && *content_length > limit;
        if (too_large) return false;
        // Only a hint: the body may be shorter or longer than announced.
        if (content_length) receiver.reserve(static_cast<std::size_t>(*content_length));
        return true;
      },
      [&](std::span<const std::uint8_t> data) {
        too_large = data.size() > limit - archive.size();
        if (too_large) return false;
        if (on_chunk) on_chunk(data.size(), content_length);
        receiver.append(data);
        return true;
      });
  if (too_large) {
    return fail("the release archive is larger than the limit of " + std::to_string(limit) + " bytes",
                std::make_error_code(std::errc::file_too_large));
  }
  if (!head) return fail(head.error().message);
  if (head->status < 200 || head->status > 299) {
    return fail("`Download request failed with status: " + status_text(head->status) + "`");
  }
  if (on_finished) on_finished();
  receiver.finish();

  if (auto verified = verifier.finish(archive); !verified) return forward_error(verified);
  if (auto bound = check_signed_version(verifier.trusted_comment(), record.version); !bound) return forward_error(bound);
  return archive;
}

}  // namespace korvandel::updater
