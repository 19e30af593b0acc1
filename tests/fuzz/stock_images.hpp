#pragma once
// Images for inputs to name by resource id: under 1 one of 2 x 1 pixels, under 2 one whose
// 7 bytes do not fit its 2 x 1 size.
#include "app/resource_table.hpp"

namespace korvandel::fuzz {

void add_stock_images(app::resource_table& table);

}  // namespace korvandel::fuzz
