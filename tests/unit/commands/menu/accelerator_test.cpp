// Key combinations as pages write them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/menu/accelerator.hpp"

namespace korvandel::commands::menu {
namespace {

using platform::accelerator;

// Splitting at the plus signs makes the last part the key and the earlier parts modifiers.
// "CmdOrCtrl+Shift+K" thus sets command and shift, leaves option and control off, and stores the
// key as "k". Key names are brought to one spelling, so "Return" becomes "enter", "ArrowUp"
// becomes "up" and "-" becomes "minus". Spaces around a part are dropped, and a repeated modifier
// just sets its flag again.
TEST(Accelerator, ModifiersInAnyCaseAndKeysOfEveryFamily) {
  struct row {
    const char* text;
    accelerator expected;  // command, shift, option, control, key
  };
  const std::vector<row> rows{
      {"CmdOrCtrl+Shift+K", {true, true, false, false, "k"}},
      {"cmdorcontrol+q", {true, false, false, false, "q"}},
      {"COMMANDORCTRL+1", {true, false, false, false, "1"}},
      {"CommandOrControl+Alt+F4", {true, false, true, false, "f4"}},
      {"Cmd+Option+h", {true, false, true, false, "h"}},
      {"Command+Z", {true, false, false, false, "z"}},
      {"Super+Space", {true, false, false, false, "space"}},
      {"Ctrl+PageDown", {false, false, false, true, "pagedown"}},
      {"control+Shift+Tab", {false, true, false, true, "tab"}},
      {"ALT+Enter", {false, false, true, false, "enter"}},
      {"Alt+Return", {false, false, true, false, "enter"}},
      {"F24", {false, false, false, false, "f24"}},
      {"Shift+F1", {false, true, false, false, "f1"}},
      {"Escape", {false, false, false, false, "escape"}},
      {"Ctrl+ArrowUp", {false, false, false, true, "up"}},
      {"Ctrl+Left", {false, false, false, true, "left"}},
      {"Ctrl+Plus", {false, false, false, true, "plus"}},
      {"Ctrl+-", {false, false, false, true, "minus"}},
      {"Ctrl+Equal", {false, false, false, true, "equal"}},
      {"Ctrl+,", {false, false, false, true, "comma"}},
      {"Ctrl+Slash", {false, false, false, true, "slash"}},
      {"Backspace", {false, false, false, false, "backspace"}},
      {"Shift+Delete", {false, true, false, false, "delete"}},
      {" Ctrl + K ", {false, false, false, true, "k"}},
      {"Ctrl+Control+K", {false, false, false, true, "k"}},
  };
  for (const auto& r : rows) {
    auto parsed = parse_accelerator(r.text);
    // Stops before the dereference below, which needs a parsed value.
    ASSERT_TRUE(parsed) << r.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, r.expected) << r.text;
  }
}

// The position of a part decides how it is judged: in "K+J" the K stands before the last plus
// sign, so it is an unknown modifier although it would be a valid key. "Ctrl++K" splits into
// "Ctrl", an empty part and "K", hence the empty modifier. Function keys run from F1 to F24 and
// take no leading zero, so "F01" is refused. Messages quote the input as it was written.
TEST(Accelerator, RefusalsSayWhatIsWrong) {
  const std::vector<std::pair<const char*, const char*>> rows{
      {"Ctrl+Nope", "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"F25", "invalid accelerator `F25`: unknown key `F25`"},
      {"F0", "invalid accelerator `F0`: unknown key `F0`"},
      {"F01", "invalid accelerator `F01`: unknown key `F01`"},
      {"Hyper+K", "invalid accelerator `Hyper+K`: unknown modifier `Hyper`"},
      {"K+J", "invalid accelerator `K+J`: unknown modifier `K`"},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: no key after the modifiers"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: no key after the modifiers"},
      {"Ctrl++K", "invalid accelerator `Ctrl++K`: an empty modifier"},
      {"", "invalid accelerator ``: no key"},
      {"é", "invalid accelerator `é`: unknown key `é`"},
  };
  for (const auto& [text, message] : rows) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message);
  }
}

}  // namespace
}  // namespace korvandel::commands::menu
