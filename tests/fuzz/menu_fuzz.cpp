// Menu item descriptions and accelerators. The first byte picks:
//   even: the rest is an accelerator as a page writes it; one that parses must parse to
//         itself again from its written form ("Cmd+Shift+" and the key's name);
//   odd:  the rest is a page's JSON body for the menu set: with `kind`, the body of `new`
//         (kind, options, handler), else of `append` (items). The arguments are read and
//         the objects built as those commands do on the main thread, then turned into the
//         platform's items as installing or showing the menu does.
// The calling webview holds the stock images (ids 1 and 2), a plain item under 3 and a
// submenu under 4, for descriptions to name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/managed_state.hpp"
#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "bridge/channels/data_queue.hpp"
#include "commands/menu/accelerator.hpp"
#include "commands/menu/descriptions.hpp"
#include "commands/menu/menu_channels.hpp"
#include "commands/menu/model.hpp"
#include "commands/menu/object_builder.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_app.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/fuzz/page_call.hpp"
#include "tests/fuzz/stock_images.hpp"

namespace {

using namespace korvandel;
using namespace korvandel::commands::menu;
namespace args = bridge::args;

std::string written(const platform::accelerator& a) {
  std::string text;
  if (a.command) text += "Cmd+";
  if (a.control) text += "Ctrl+";
  if (a.option) text += "Alt+";
  if (a.shift) text += "Shift+";
  return text + a.key;
}

void accelerator(std::string_view text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return;
  const std::string again_text = written(*parsed);
  auto again = parse_accelerator(again_text);
  if (!again || *again != *parsed) fuzz::fault("an accelerator does not parse back from " + again_text, text);
}

const fuzz::fuzz_app& menu_app() {
  static const fuzz::fuzz_app& app = []() -> const fuzz::fuzz_app& {
    const auto& shared = fuzz::shared_app();
    auto& table = shared.handle.resources().webview("main");
    fuzz::add_stock_images(table);
    auto item = std::make_shared<menu_object>(item_kind::menu_item, "fixed-item");
    item->text = "Fixed";
    table.add(3, item);
    auto submenu = std::make_shared<menu_object>(item_kind::submenu, "fixed-submenu");
    submenu->text = "Fixed submenu";
    submenu->items.push_back(item);
    table.add(4, submenu);
    return shared;
  }();
  return app;
}

// What installing or showing a container does with it: its items in the platform's form.
void show(const object_ptr& made) {
  if (made->holds_items()) (void)to_platform_items(*made);
}

void body(std::string_view text) {
  const auto& app = menu_app();
  const auto call = fuzz::page_call(app.handle, "new", text);
  if (!call) return;
  menu_channels channels;
  object_builder builder(*call, channels);
  const auto& value = std::get<nlohmann::json>(call->body);
  if (value.is_object() && value.contains("kind")) {
    auto kind = args::required<item_kind>(*call, "kind", to_item_kind);
    if (!kind) return;
    auto options = args::optional<new_options>(*call, "options", parse_new_options);
    if (!options) return;
    auto channel =
        bridge::channels::channel_argument(*call, "handler", call->app.managed().get<bridge::channels::data_queue>());
    if (!channel) return;
    auto made = builder.make(*kind, options->value_or(new_options{}));
    if (!made) return;
    (*made)->channel_registration = channels.add((*made)->id, *channel);
    show(*made);
  } else {
    auto descriptions = args::required<std::vector<item_description>>(*call, "items", parse_descriptions);
    if (!descriptions) return;
    auto made = builder.build_all(*descriptions);
    if (!made) return;
    auto menu = std::make_shared<menu_object>(item_kind::menu, "fuzz-menu");
    menu->items = std::move(*made);
    show(menu);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = fuzz::text_of(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    accelerator(text);
  } else {
    body(text);
    menu_app().forget();
  }
  return 0;
}
