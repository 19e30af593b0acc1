#pragma once
// Script templates: script text with placeholders that are filled by plain text
// replacement. A field named F fills `__TEMPLATE_F__` with a JSON value wrapped as
// JSON.parse('...'), or `__RAW_F__` with script text as it stands.
#include <string>
#include <string_view>
#include <vector>

namespace korvandel::bridge {

struct template_value {
  enum class form { json, raw };

  std::string name;  // the field name, without the __TEMPLATE_ / __RAW_ decoration
  form kind = form::json;
  std::string text;  // JSON text for form::json, script text for form::raw

  [[nodiscard]] static template_value json(std::string name, std::string json_text);
  [[nodiscard]] static template_value raw(std::string name, std::string script);
};

// Fills every occurrence of every placeholder in one pass over the template, so text that
// a value brings in is never searched for placeholders itself. Placeholders without a
// value stay as they are; values without a placeholder have no effect.
[[nodiscard]] std::string render_template(std::string_view script, const std::vector<template_value>& values);

// The text put between single quotes: every backslash and single quote is preceded by a
// backslash, and line terminators (which a single-quoted literal cannot hold) are written
// as escapes, which JSON.parse reads back as the same whitespace.
[[nodiscard]] std::string escape_single_quoted(std::string_view text);

// "JSON.parse('" + escaped JSON text + "')": a script expression whose value is the JSON
// value.
[[nodiscard]] std::string json_parse_expression(std::string_view json_text);

// The JSON text of a string, with everything outside printable ASCII escaped, so that it
// can stand in a script as a string literal.
[[nodiscard]] std::string json_string(std::string_view text);

}  // namespace korvandel::bridge
