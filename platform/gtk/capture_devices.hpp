#pragma once
// Which capture devices (cameras, microphones, screens) the webviews created from now on
// see: the system's, or WebKit's mock devices. Tests use the mock ones: under Xvfb there is
// no device at all, and WebKit refuses a request for a device that does not exist before
// the layer is asked, so only with mock devices does the page see the layer's decision.
namespace korvandel::platform::gtk::capture_devices {

void use_mock_devices();
[[nodiscard]] bool mock_devices_in_use();

}  // namespace korvandel::platform::gtk::capture_devices
