#pragma once
// Writes a resolved table as C++ source defining korvandel::acl::shipped_table().
#include <string>

#include "tools/capability_resolver/resolve.hpp"

namespace korvandel::capability {

[[nodiscard]] std::string emit_cpp(const resolved& table);

// `text` as a C++ string literal (quoted and escaped).
[[nodiscard]] std::string cpp_string_literal(std::string_view text);

}  // namespace korvandel::capability
