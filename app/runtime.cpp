#include "app/runtime.hpp"

#include <algorithm>
#include <thread>

#include <asio.hpp>

namespace korvandel::app {

runtime::runtime() = default;

runtime::~runtime() {
  // The process normally ends without destroying the pool (running tasks are abandoned);
  // when it is destroyed, queued work is dropped and running work is waited for.
  if (pool_) {
    pool_->stop();
    // A task that held the last reference to the application ends it on one of the pool's
    // own workers, which cannot join itself: the stopped pool is then left to the process.
    if (pool_->get_executor().running_in_this_thread()) {
      (void)pool_.release();
      return;
    }
    pool_->join();
  }
}

asio::thread_pool& runtime::pool() {
  std::lock_guard lock(mutex_);
  if (!pool_) {
    auto threads = std::max(2u, std::thread::hardware_concurrency());
    pool_ = std::make_unique<asio::thread_pool>(threads);
  }
  return *pool_;
}

void runtime::spawn(std::function<void()> work) { asio::post(pool(), std::move(work)); }

bool runtime::started() const {
  std::lock_guard lock(mutex_);
  return pool_ != nullptr;
}

}  // namespace korvandel::app
