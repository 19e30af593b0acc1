#pragma once
// JSON read and written fast, with the results of nlohmann::json's own parse() and dump():
// the same values (non-negative integers unsigned, negative ones signed, the last of
// repeated keys kept), the same text out, the same exceptions. Large bodies with long
// strings are where nlohmann's character-by-character lexer and escaper cost the most.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvandel::json_fast {

// As nlohmann::json::parse(text). The caller bounds the nesting first (json_depth): the
// value is built by a recursion as deep as the text nests. Throws what nlohmann throws.
[[nodiscard]] nlohmann::json parse(std::string_view text);
// The same, for a text in a buffer that may be read up to `readable` bytes from its start
// (its capacity): with enough room past the text it is read in place instead of copied.
[[nodiscard]] nlohmann::json parse(std::string_view text, std::size_t readable);

// As value.dump(): compact, non-ASCII written as it is, invalid UTF-8 refused with
// nlohmann's type_error.
[[nodiscard]] std::string dump(const nlohmann::json& value);

// As value.dump(-1, ' ', false, error_handler_t::replace): invalid UTF-8 written as U+FFFD.
[[nodiscard]] std::string dump_replacing_invalid(const nlohmann::json& value);

}  // namespace korvandel::json_fast
