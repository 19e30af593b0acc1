/*
 * Fills script templates and writes JSON text so that it can stand inside script source. Rendering
 * turns the values into pairs of token and replacement, then walks the template once from left to
 * right, copying the text between tokens. JSON values pass through the single-quote escaping and
 * arrive as a JSON.parse call, while raw values go in unchanged and must already be valid script
 * where they land.
 */
#include "bridge/js/script_template.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace korvandel::bridge {

template_value template_value::json(std::string name, std::string json_text) {
  return template_value{std::move(name), form::json, std::move(json_text)};
}

template_value template_value::raw(std::string name, std::string script) {
  return template_value{std::move(name), form::raw, std::move(script)};
}

namespace {

struct placeholder {
  std::string token;
  std::string replacement;
  std::size_t next = std::string_view::npos;  // next occurrence at or after the scan position
};

}  // namespace

std::string render_template(std::string_view script, const std::vector<template_value>& values) {
  std::vector<placeholder> placeholders;
  placeholders.reserve(values.size());
  for (const auto& value : values) {
    if (value.kind == template_value::form::json) {
      placeholders.push_back({"__TEMPLATE_" + value.name + "__", json_parse_expression(value.text)});
    } else {
      placeholders.push_back({"__RAW_" + value.name + "__", value.text});
    }
  }

  std::string out;
  out.reserve(script.size());
  std::size_t position = 0;
  for (auto& p : placeholders) p.next = script.find(p.token);
  for (;;) {
    const placeholder* first = nullptr;
    for (const auto& p : placeholders) {
      if (p.next == std::string_view::npos) continue;
      // When two tokens start at the same offset the longer one wins, whatever the order of the
      // values: with fields `a` and `a__b`, `__RAW_a__b__` is not mistaken for `__RAW_a__`
      // followed by `b__`.
      if (first == nullptr || p.next < first->next || (p.next == first->next && p.token.size() > first->token.size())) {
        first = &p;
      }
    }
    if (first == nullptr) break;
    out.append(script.substr(position, first->next - position));
    out.append(first->replacement);
    position = first->next + first->token.size();
    for (auto& p : placeholders) {
      // Only a token whose known offset lies in the text just consumed is searched again. In
      // `__RAW_a__RAW_b__` the second token starts at 7, but filling the first moves the position
      // to 9, so `b` is not filled there.
      if (p.next != std::string_view::npos && p.next < position) p.next = script.find(p.token, position);
    }
  }
  out.append(script.substr(position));
  return out;
}

std::string escape_single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
      case '\'':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older script engines.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
          // Skips the two continuation bytes; the loop's own step passes the lead byte.
          i += 2;
        } else {
          out.push_back(c);
        }
    }
  }
  return out;
}

// The JSON text `"it's"` becomes `JSON.parse('"it\'s"')`.
std::string json_parse_expression(std::string_view json_text) {
  return "JSON.parse('" + escape_single_quoted(json_text) + "')";
}

std::string json_string(std::string_view text) {
  // The `true` asks for ASCII output, and the replace handler turns invalid UTF-8 into U+FFFD
  // where the default would throw.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace korvandel::bridge
