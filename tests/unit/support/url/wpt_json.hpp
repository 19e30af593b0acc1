#pragma once
// Reading the web-platform-tests data files.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace korvandel::url::testing {

// Replaces each \u escape of a lone UTF-16 surrogate by \uFFFD, as JavaScript does when a
// string becomes a USVString, so that the JSON reader accepts the text.
std::string replace_lone_surrogates(std::string_view json);

// Reads <wpt dir>/<name>; the data directory is given at build time.
nlohmann::json load_wpt(std::string_view name);

}  // namespace korvandel::url::testing
