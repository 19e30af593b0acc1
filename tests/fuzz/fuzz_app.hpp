#pragma once
// An application on the recording fake platform, for the targets that run the shell's own
// command code: window and webview "main" exist, and what the code sends to the platform
// (scripts in particular) is recorded. One per process; a target clears the records after
// each input.
#include "app/app_handle.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::fuzz {

struct fuzz_app {
  testing::fake_platform* platform = nullptr;  // owned by the application
  app::app_handle handle{nullptr};

  // Forgets what the platform recorded.
  void forget() const;
};

// Made at the first call, on the calling thread, which the platform takes as its main thread.
[[nodiscard]] const fuzz_app& shared_app();

}  // namespace korvandel::fuzz
