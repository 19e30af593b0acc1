/*
 * Stores 2 x 1 images of 8 and 7 bytes under ids 1 and 2; at 4 bytes a pixel the second is one
 * short.
 */
#include "tests/fuzz/stock_images.hpp"

#include <memory>
#include <vector>

#include "commands/image/image.hpp"

namespace korvandel::fuzz {

void add_stock_images(app::resource_table& table) {
  table.add(1, std::make_shared<commands::image::image>(std::vector<std::uint8_t>(8, 0x7F), 2, 1));
  table.add(2, std::make_shared<commands::image::image>(std::vector<std::uint8_t>(7, 0x7F), 2, 1));
}

}  // namespace korvandel::fuzz
