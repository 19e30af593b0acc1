#pragma once
// The asynchronous run time: a pool of worker threads, started on first use, where
// asynchronous command handlers and background tasks run.
#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace korvandel::app {

class runtime {
 public:
  runtime();
  ~runtime();
  runtime(const runtime&) = delete;
  runtime& operator=(const runtime&) = delete;

  // Runs `work` on a worker thread; nobody waits for it (the handle is dropped).
  void spawn(std::function<void()> work);
  [[nodiscard]] bool started() const;

 private:
  asio::thread_pool& pool();
  mutable std::mutex mutex_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace korvandel::app
