// Validity and lossy repair, across the ASCII runs the scan skips in words.
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvandel::utf8 {
namespace {

TEST(Utf8, ValidityAndRepair) {
  const std::string ascii(19, 'a');  // longer than a word, not a multiple of one
  struct row {
    std::string text;
    bool valid;
    std::string repaired;
  };
  const row rows[] = {
      {"", true, ""},
      {ascii, true, ascii},
      {ascii + "é" + ascii, true, ascii + "é" + ascii},
      {ascii + "\xff" + ascii, false, ascii + "\xEF\xBF\xBD" + ascii},
      {"\xe2\x82" + ascii, false, "\xEF\xBF\xBD" + ascii},
      {ascii + "\xe2\x82", false, ascii + "\xEF\xBF\xBD"},
      {"\xed\xa0\x80x", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},  // a surrogate
      {"✓\xc0\xafz", false, "✓\xEF\xBF\xBD\xEF\xBF\xBDz"},             // an overlong form
  };
  for (const auto& r : rows) {
    EXPECT_EQ(is_valid(r.text), r.valid) << r.text;
    EXPECT_EQ(lossy(r.text), r.repaired) << r.text;
    EXPECT_EQ(lossy(std::string(r.text)), r.repaired) << r.text;  // the form that keeps a valid text's buffer
  }
}

}  // namespace
}  // namespace korvandel::utf8
