/*
 * Parses a key combination in one pass over its "+"-separated parts. Every part but the last must
 * be a modifier and sets a flag; the last must be a key and is stored under the platform's name
 * for it. Matching is done on a lower-case copy, while error messages quote the part as it was
 * written.
 */
#include "commands/menu/accelerator.hpp"

#include <optional>
#include <string>
#include <vector>

#include "support/ascii.hpp"

namespace korvandel::commands::menu {
namespace {

using platform::accelerator;

// The named keys: what pages write (compared in lower case) and the platform's key name.
constexpr std::pair<std::string_view, std::string_view> named_keys[] = {
    {"enter", "enter"},
    {"return", "enter"},
    {"escape", "escape"},
    {"esc", "escape"},
    {"space", "space"},
    {"tab", "tab"},
    {"backspace", "backspace"},
    {"delete", "delete"},
    {"del", "delete"},
    {"insert", "insert"},
    {"home", "home"},
    {"end", "end"},
    {"pageup", "pageup"},
    {"pagedown", "pagedown"},
    {"up", "up"},
    {"arrowup", "up"},
    {"down", "down"},
    {"arrowdown", "down"},
    {"left", "left"},
    {"arrowleft", "left"},
    {"right", "right"},
    {"arrowright", "right"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"-", "minus"},
    {"equal", "equal"},
    {"=", "equal"},
    {"comma", "comma"},
    {",", "comma"},
    {"period", "period"},
    {".", "period"},
    {"slash", "slash"},
    {"/", "slash"},
    {"backslash", "backslash"},
    {"\\", "backslash"},
    {"semicolon", "semicolon"},
    {";", "semicolon"},
    {"quote", "quote"},
    {"'", "quote"},
    {"backquote", "backquote"},
    {"`", "backquote"},
    {"bracketleft", "bracketleft"},
    {"[", "bracketleft"},
    {"bracketright", "bracketright"},
    {"]", "bracketright"},
    {"printscreen", "printscreen"},
    {"numlock", "numlock"},
};

enum class modifier { command, control, option, shift };

std::optional<modifier> modifier_named(const std::string& lower) {
  if (lower == "alt" || lower == "option") return modifier::option;
  if (lower == "ctrl" || lower == "control") return modifier::control;
  if (lower == "shift") return modifier::shift;
  // All the "command or control" spellings set the same flag as plain Command; the choice between
  // the two keys is not made here.
  if (lower == "cmd" || lower == "command" || lower == "super" || lower == "cmdorctrl" || lower == "cmdorcontrol" ||
      lower == "commandorctrl" || lower == "commandorcontrol")
    return modifier::command;
  return std::nullopt;
}

// "f1" to "f24".
bool function_key(const std::string& lower) {
  // Two or three characters only: a lone "f" is the letter key, and the limit keeps `n` at two
  // digits.
  if (lower.size() < 2 || lower.size() > 3 || lower[0] != 'f') return false;
  int n = 0;
  for (std::size_t i = 1; i < lower.size(); ++i) {
    if (lower[i] < '0' || lower[i] > '9') return false;
    n = n * 10 + (lower[i] - '0');
  }
  // The test for a leading zero refuses "f01", which would otherwise count as 1. "f24" passes,
  // "f25" does not.
  return lower[1] != '0' && n >= 1 && n <= 24;
}

std::optional<std::string> key_named(const std::string& lower) {
  // Letters, digits and function keys are their own platform names; other keys go through the
  // table, so "esc" gives "escape" and "," gives "comma".
  if (lower.size() == 1 && ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9'))) return lower;
  if (function_key(lower)) return lower;
  for (const auto& [name, key] : named_keys) {
    if (name == lower) return std::string(key);
  }
  return std::nullopt;
}

}  // namespace

result<accelerator> parse_accelerator(std::string_view text) {
  const std::string prefix = "invalid accelerator `" + std::string(text) + "`: ";
  std::vector<std::string_view> parts;
  // Splits at each "+", so there is always at least one part, and an empty text gives one empty
  // part. The plus key itself has to be written by name: "Ctrl++" splits into "Ctrl", "" and ""
  // and fails on the empty modifier, while "Ctrl+Plus" works.
  for (std::size_t start = 0;;) {
    const auto plus = text.find('+', start);
    parts.push_back(
        ascii::trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  accelerator a;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part(parts[i]);
    const std::string lower = ascii::lower(part);
    const bool last = i + 1 == parts.size();
    // Three cases: "+K" has an empty modifier, "" has no key, and "Ctrl+" has no key after the
    // modifiers.
    if (part.empty())
      return fail(prefix + (!last ? "an empty modifier" : i == 0 ? "no key" : "no key after the modifiers"));
    if (!last) {
      auto m = modifier_named(lower);
      if (!m) return fail(prefix + "unknown modifier `" + part + "`");
      // Flags are only ever switched on, so a repeated modifier such as "Ctrl+Control+K" does no
      // harm.
      a.command = a.command || *m == modifier::command;
      a.control = a.control || *m == modifier::control;
      a.option = a.option || *m == modifier::option;
      a.shift = a.shift || *m == modifier::shift;
      continue;
    }
    // Catches "Ctrl+Shift", where the last part is a modifier too. Without this test the message
    // would call Shift an unknown key.
    if (modifier_named(lower)) return fail(prefix + "no key after the modifiers");
    auto key = key_named(lower);
    if (!key) return fail(prefix + "unknown key `" + part + "`");
    a.key = std::move(*key);
  }
  return a;
}

}  // namespace korvandel::commands::menu
