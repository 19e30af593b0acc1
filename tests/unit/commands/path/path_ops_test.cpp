/*
 * Checks the path arithmetic on plain strings, mostly through tables of input and expected output.
 * The functions under test take what they need as arguments, including the working directory for
 * resolve(), so no file has to exist. Where a function can fail, the tests compare the value
 * through ok() or read the error message directly. The tables also fix where the functions differ,
 * above all in how they treat absolute parts, trailing slashes and invalid UTF-8.
 */
#include "commands/path/path_ops.hpp"

#include <gtest/gtest.h>

namespace kp = korvandel::commands::path;
using kp::append_to_base;
using kp::dirname;
using kp::extname;
using kp::is_absolute;
using kp::join;
using kp::normalize;
using kp::resolve;

namespace {
// Turns an unexpected failure into a visible text, so the comparison fails with the reason instead
// of dereferencing an error.
std::string ok(const korvandel::result<std::string>& r) { return r ? *r : "<error: " + r.error().message + ">"; }
}  // namespace

TEST(PathOps, Normalize) {
  struct {
    const char* in;
    // The less obvious rows: a leading ".." is dropped when a name follows, so "../../a/b" gives
    // "a/b", while a lone ".." is kept and "../.." gives an empty string. A trailing slash
    // survives, and a trailing backslash gets a slash added.
    const char* out;
  } cases[] = {
      {"", ""},
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"a/./b", "a/b"},
      {"a/b/../c", "a/c"},
      {"../a", "a"},
      {"../../a/b", "a/b"},
      {"/../a", "/a"},
      {"/a/b/../../..", "/"},
      {"../..", ""},
      {"a/", "a/"},
      {"a/b/..", "a"},
      {"a/b/../", "a/"},
      {"a//b///c", "a/b/c"},
      {"./a", "a"},
      {"a\\", "a\\/"},
      {"/a/b/", "/a/b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out) << "normalize(" << c.in << ")";
  // An invalid byte becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(normalize("a/\xff"), "a/\xEF\xBF\xBD");
}

TEST(PathOps, Join) {
  struct {
    // An absolute later part does not start over: "/a" and "/b" give "/a/b". When nothing remains,
    // as with "a" and "..", the answer is ".". A trailing slash on the last part is lost, unlike
    // in normalize().
    std::vector<std::string> in;
    const char* out;
  } cases[] = {
      {{}, "."},
      {{"", ""}, "."},
      {{"a", "b"}, "a/b"},
      {{"a/", "", "b/"}, "a/b"},
      {{"/a", "/b"}, "/a/b"},
      {{"a", "..", "b"}, "b"},
      {{"a", ".."}, "."},
      {{"/", "x"}, "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.in), c.out);
}

TEST(PathOps, ResolveStartsFromTheWorkingDirectory) {
  EXPECT_EQ(ok(resolve("/home/u", {"a", "b/../c"})), "/home/u/a/c");
  // Here an absolute part does discard what came before it, the working directory included.
  EXPECT_EQ(ok(resolve("/home/u", {"a", "/etc", "x"})), "/etc/x");
  EXPECT_EQ(ok(resolve("/home/u", {})), "/home/u");
  // Four steps up from a directory two levels deep stop at the root.
  EXPECT_EQ(ok(resolve("/home/u", {"../../../.."})), "/");
  EXPECT_EQ(ok(resolve("/home/u", {"d/"})), "/home/u/d/");
  // Invalid UTF-8 is an error even when it comes from the working directory and not from the given
  // parts.
  EXPECT_EQ(resolve("/home/\xff", {"a"}).error().message, "path contains invalid UTF-8 characters");
}

TEST(PathOps, LastComponents) {
  struct {
    const char* path;
    // An empty string is a real answer and differs from nullptr: "a" has the empty parent, while
    // "/" has none.
    const char* dir;   // nullptr: no parent
    const char* base;  // nullptr: no basename
    // "a." has an extension that is empty, whereas ".bashrc" has none, because its only dot starts
    // the name.
    const char* ext;   // nullptr: no extension
  } cases[] = {
      {"/a/b.txt", "/a", "b.txt", "txt"},
      {"a", "", "a", nullptr},
      {"/", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"/a", "/", "a", nullptr},
      {"a/b/", "a", "b", nullptr},
      {"a/..", "a", nullptr, nullptr},
      {".bashrc", "", ".bashrc", nullptr},
      {"a.tar.gz", "", "a.tar.gz", "gz"},
      {"a.", "", "a.", ""},
      {"dir.d/file", "dir.d", "file", nullptr},
  };
  for (const auto& c : cases) {
    auto d = dirname(c.path);
    if (c.dir)
      EXPECT_EQ(ok(d), c.dir) << c.path;
    else
      EXPECT_EQ(d.error().message, "path does not have a parent") << c.path;
    // Qualified, and left out of the using list above, because C library headers may declare a
    // global basename too.
    auto b = kp::basename(c.path);
    if (c.base)
      EXPECT_EQ(ok(b), c.base) << c.path;
    else
      EXPECT_EQ(b.error().message, "path does not have a basename") << c.path;
    auto e = extname(c.path);
    if (c.ext)
      EXPECT_EQ(ok(e), c.ext) << c.path;
    else
      EXPECT_EQ(e.error().message, "path does not have an extension") << c.path;
  }
}

TEST(PathOps, BasenameStripsTheGivenEnding) {
  // The ending is passed by pointer, which is why it needs named strings; the calls above leave it
  // out to strip nothing.
  const std::string with_dot = ".txt", without_dot = "txt";
  EXPECT_EQ(ok(kp::basename("/a/b.txt", &with_dot)), "b");
  EXPECT_EQ(ok(kp::basename("/a/b.txt", &without_dot)), "b.");
  const std::string other = ".md";
  // An ending that does not match leaves the name whole and is no error.
  EXPECT_EQ(ok(kp::basename("/a/b.txt", &other)), "b.txt");
}

TEST(PathOps, AppendToBase) {
  // With false as the last argument the parts are joined as usual and an absolute path replaces
  // the base. With true it stays below the base: "../secret" becomes "_up_/secret", "/etc/./x"
  // becomes "_root_/etc/x", and "." parts vanish.
  EXPECT_EQ(ok(append_to_base("/home/u/.config", "x/y", false)), "/home/u/.config/x/y");
  EXPECT_EQ(ok(append_to_base("/home/u/.config", "/etc/passwd", false)), "/etc/passwd");
  EXPECT_EQ(ok(append_to_base("/b/Resources", "../secret", true)), "/b/Resources/_up_/secret");
  EXPECT_EQ(ok(append_to_base("/b/Resources", "/etc/./x", true)), "/b/Resources/_root_/etc/x");
  EXPECT_EQ(ok(append_to_base("/b/Resources", "./icons/a.png", true)), "/b/Resources/icons/a.png");
  EXPECT_EQ(append_to_base("/b/\xff", "x", false).error().message, "path contains invalid UTF-8 characters");
  EXPECT_TRUE(is_absolute("/x"));
  EXPECT_FALSE(is_absolute("x/"));
  EXPECT_FALSE(is_absolute(""));
}
