// The image argument that the clipboard, menu and window sets accept. The input is a page's
// JSON body; its `image` member is read as those commands read it (in the calling webview's
// table, which holds the stock images 1 and 2) and turned into the platform's
// pixels as menu icons are. Checked against the argument's own shapes: pixels arrive
// unchanged, a known id gives the stored image, an unknown one the resource error, and the
// pixels are taken exactly when the data holds width x height x 4 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/icon.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_app.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/fuzz/page_call.hpp"
#include "tests/fuzz/stock_images.hpp"

namespace {

using namespace korvandel;
namespace image = commands::image;

bool fits(const image::image& img) {
  return img.width != 0 && img.height != 0 &&
         static_cast<unsigned __int128>(img.width) * img.height * 4 == img.rgba.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = fuzz::text_of(data, size);
  static const auto& app = []() -> const fuzz::fuzz_app& {
    const auto& shared = fuzz::shared_app();
    fuzz::add_stock_images(shared.handle.resources().webview("main"));
    return shared;
  }();
  const auto call = fuzz::page_call(app.handle, "write_image", body);
  if (!call) return 0;
  const auto& table = image::webview_table(*call);

  auto read = image::read_argument(*call, "image");
  auto shape = bridge::args::required<image::argument>(*call, "image", image::parse_argument);
  if (!shape) {
    if (read) fuzz::fault("an image was read from no shape", body);
    return 0;
  }
  if (const auto* ref = std::get_if<image::resource_ref>(&*shape)) {
    const auto stored = table.get<image::image>(ref->id);
    if (stored ? !read || read->get() != stored.get()
               : read || read.error().message != image::invalid_resource(ref->id).message) {
      fuzz::fault("resource id " + std::to_string(ref->id) + " was not looked up as stored", body);
    }
  } else if (const auto* given = std::get_if<image::pixels>(&*shape)) {
    if (!read || (*read)->rgba != given->rgba || (*read)->width != given->width || (*read)->height != given->height)
      fuzz::fault("pixels did not arrive as given", body);
  } else if (read) {
    fuzz::fault("a path or raw bytes were taken as an image", body);
  }
  if (!read) return 0;

  auto pixels = commands::menu::to_platform_image(*shape, table);
  if (static_cast<bool>(pixels) != fits(**read)) fuzz::fault("pixels were taken or refused against their size", body);
  return 0;
}
