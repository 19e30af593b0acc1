/*
 * Keeps one process-wide atomic flag that starts false and, once set, is never cleared again.
 */
#include "platform/gtk/capture_devices.hpp"

#include <atomic>

namespace korvandel::platform::gtk::capture_devices {
namespace {

std::atomic<bool> mock{false};

}  // namespace

void use_mock_devices() { mock.store(true); }

bool mock_devices_in_use() { return mock.load(); }

}  // namespace korvandel::platform::gtk::capture_devices
