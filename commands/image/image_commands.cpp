/*
 * Creates images from RGBA bytes and reads them back by resource id. `new` stores an image in the
 * calling webview's table and answers its id; `rgba` and `size` take that id as `rid` and go
 * through find. Images are looked up per webview, so an id has meaning only for the webview whose
 * table issued it.
 */
#include <string>

#include "bridge/args/arguments.hpp"
#include "commands/image/command_list.hpp"
#include "commands/image/image.hpp"

namespace korvandel::commands::image {
namespace {

using json = nlohmann::json;
namespace args = bridge::args;

// This build decodes no image files: images reach the shell as RGBA pixels only.
std::string no_decoder(std::string_view command) {
  return std::string(command) +
         " is only supported if the `image-ico` or `image-png` decoders are part of the build; "
         "this build has no ICO or PNG decoding support";
}

// Fails in two ways: a missing or malformed `rid` is an argument error, a well-formed one without
// an image in the table is an invalid resource. The returned pointer shares ownership, so the
// image outlives its table entry while the reply is built.
result<std::shared_ptr<image>> find(const korvandel::app::call& call) {
  auto rid = args::required<std::uint32_t>(call, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto found = webview_table(call).get<image>(*rid);
  if (!found) return unexpected(invalid_resource(*rid));
  return found;
}

// Width and height are stored as given. A 2 x 1 image should come with 2 x 1 x 4 = 8 bytes, but a
// different length is accepted here, so code that reads the pixels can't rely on it.
result<korvandel::app::reply> make_new(const korvandel::app::call& call) {
  auto rgba = args::required<std::vector<std::uint8_t>>(call, "rgba", args::to_bytes);
  if (!rgba) return forward_error(rgba);
  auto width = args::required<std::uint32_t>(call, "width", args::to_u32);
  if (!width) return forward_error(width);
  auto height = args::required<std::uint32_t>(call, "height", args::to_u32);
  if (!height) return forward_error(height);
  auto id = webview_table(call).insert(std::make_shared<image>(std::move(*rgba), *width, *height));
  if (!id) return forward_error(id);
  return korvandel::app::reply(json(*id));
}

result<korvandel::app::reply> rgba(const korvandel::app::call& call) {
  auto found = find(call);
  if (!found) return forward_error(found);
  // The bytes become a JSON array with one number each: an opaque red pixel reads [255,0,0,255].
  return korvandel::app::reply(json((*found)->rgba));
}

result<korvandel::app::reply> size(const korvandel::app::call& call) {
  auto found = find(call);
  if (!found) return forward_error(found);
  return korvandel::app::reply(json{{"width", (*found)->width}, {"height", (*found)->height}});
}

}  // namespace

korvandel::app::command_set command_set() {
  korvandel::app::command_set set;
  set.name = std::string(name);
  // from_bytes and from_path are registered so that calling them gives the decoder message; they
  // fail without reading their arguments.
  set.commands = {
      {"new", korvandel::app::execution::synchronous, make_new},
      {"from_bytes", korvandel::app::execution::synchronous,
       [](const korvandel::app::call&) -> result<korvandel::app::reply> { return fail(no_decoder("from_bytes")); }},
      {"from_path", korvandel::app::execution::synchronous,
       [](const korvandel::app::call&) -> result<korvandel::app::reply> { return fail(no_decoder("from_path")); }},
      {"rgba", korvandel::app::execution::synchronous, rgba},
      {"size", korvandel::app::execution::synchronous, size},
  };
  return set;
}

}  // namespace korvandel::commands::image
