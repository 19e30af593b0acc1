#pragma once
// Key combinations as pages write them: modifier names and one key joined by "+"
// ("CmdOrCtrl+Shift+K", "Alt+F4", "Ctrl+PageDown").
//
// Modifiers, in any letter case: Alt and Option; Ctrl and Control; Cmd, Command and Super;
// Shift; CmdOrCtrl, CmdOrControl, CommandOrCtrl and CommandOrControl (the Command key,
// Control on this platform). Keys, in any letter case: the letters A to Z, the digits 0 to
// 9, F1 to F24, and named keys: Enter (Return), Escape (Esc), Space, Tab, Backspace, Delete
// (Del), Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right (also ArrowUp, ...),
// Plus, Minus, Equal, Comma, Period, Slash, Backslash, Semicolon, Quote, Backquote,
// BracketLeft, BracketRight (also as the characters - = , . / \ ; ' ` [ ]), PrintScreen
// and NumLock. The key reaches the platform in lower case ("k", "f11", "pagedown").
#include <string_view>

#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

// Parses `text`. Failures read "invalid accelerator `text`: " and what is wrong.
[[nodiscard]] result<platform::accelerator> parse_accelerator(std::string_view text);

}  // namespace korvandel::commands::menu
