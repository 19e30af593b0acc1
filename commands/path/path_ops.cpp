/*
 * Treats paths purely as text and never asks the file system, so symbolic links play no part. Most
 * functions split a path into typed components, change that list and write it back with single
 * slashes. Components are views into the caller's string and must not outlive it. Invalid UTF-8 is
 * an error in `resolve`, `dirname` and `append_to_base`, while `normalize`, `join`, `basename` and
 * `extname` pass their result through `utf8::lossy`.
 */
#include "commands/path/path_ops.hpp"

#include <algorithm>
#include <optional>

#include "support/utf8.hpp"

namespace korvandel::commands::path {
namespace {

enum class kind { root, current, parent, normal };

struct component {
  kind type;
  std::string_view text;
};

// Splits like the operating system's path type: a leading "/" is the root, empty parts
// and "." are skipped except a "." at the very start, ".." is a parent step.
std::vector<component> components_of(std::string_view path) {
  std::vector<component> out;
  std::size_t i = 0;
  // A run of leading slashes makes one root, so "//a" and "/a" split alike.
  if (!path.empty() && path[0] == '/') {
    out.push_back({kind::root, "/"});
    while (i < path.size() && path[i] == '/') ++i;
  }
  // Tells a leading "." from a later one: "./a" keeps it, "a/./b" and "/./a" do not.
  bool first = true;
  while (i < path.size()) {
    // Without a further slash `find` gives npos, which `min` turns into the end of the path; `i`
    // then passes the end and the loop stops.
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      out.push_back({kind::parent, part});
    } else if (part == ".") {
      if (first && out.empty()) out.push_back({kind::current, part});
    } else if (!part.empty()) {
      out.push_back({kind::normal, part});
    }
    first = false;
    i = end + 1;
  }
  return out;
}

// Writes components back: the root as "/", the others joined by "/".
std::string render(const std::vector<component>& parts) {
  std::string out;
  for (const auto& c : parts) {
    if (c.type == kind::root) {
      out = "/";
      continue;
    }
    // The root already ends in a slash, so root, "a", "b" become "/a/b" and not "//a/b".
    if (!out.empty() && out.back() != '/') out += '/';
    out += c.text;
  }
  return out;
}

// "." dropped; ".." removes the last component kept (never the root); others appended.
std::string collapse(std::string_view path) {
  std::vector<component> kept;
  for (const auto& c : components_of(path)) {
    switch (c.type) {
      case kind::root:
        kept.push_back(c);
        break;
      case kind::current:
        break;
      case kind::parent:
        // A ".." with nothing before it vanishes: "/../a" gives "/a" and "a/../../b" gives "b".
        if (!kept.empty() && kept.back().type != kind::root) kept.pop_back();
        break;
      case kind::normal:
        kept.push_back(c);
        break;
    }
  }
  return render(kept);
}

bool ends_with_separator(std::string_view path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

result<std::string> checked_utf8(std::string text) {
  if (!utf8::is_valid(text)) return fail("path contains invalid UTF-8 characters");
  return text;
}

// The last component when it is a name (not the root, ".", or "..").
std::optional<std::string_view> file_name(std::string_view path) {
  // Empty parts are skipped, so "a/b/" still yields "b". The returned view points into `path`, not
  // into the local vector.
  const auto parts = components_of(path);
  if (parts.empty() || parts.back().type != kind::normal) return std::nullopt;
  return parts.back().text;
}

// Puts back a trailing slash that `collapse` loses: "a//b/" becomes "a/b/". A lone "." or ".."
// also survives, though it collapses to nothing.
std::string normalized(std::string_view path) {
  std::string out = collapse(path);
  if (out.empty()) {
    if (path == "..") return "..";
    if (path == ".") return ".";
  }
  if (ends_with_separator(path) && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace

std::string normalize(std::string_view path) { return utf8::lossy(normalized(path)); }

// Only concatenates, so a later absolute element does not start over: {"/a", "/b"} gives "/a/b",
// unlike in `resolve`. The slash added after the last element disappears in `collapse`, and {"a",
// "", "../b"} gives "b".
std::string join(const std::vector<std::string>& paths) {
  std::string joined;
  for (const auto& p : paths) {
    if (p.empty()) continue;
    joined += p;
    if (!ends_with_separator(p)) joined += '/';
  }
  std::string out = collapse(joined);
  return out.empty() ? "." : utf8::lossy(std::move(out));
}

// From "/w", the elements {"a", "/b", "../c"} lead through "/w/a", "/b" and "/b/../c" to "/c".
// Empty elements change nothing.
result<std::string> resolve(std::string_view working_directory, const std::vector<std::string>& paths) {
  std::string current(working_directory);
  for (const auto& p : paths) {
    if (is_absolute(p)) {
      current = p;
    } else if (!p.empty()) {
      if (!current.empty() && current.back() != '/') current += '/';
      current += p;
    }
  }
  return checked_utf8(normalized(current));
}

// Removes one component without collapsing: "/a/b/" gives "/a", "a/.." gives "a", and a bare "a"
// gives an empty string. The root and the empty path fail.
result<std::string> dirname(std::string_view path) {
  auto parts = components_of(path);
  if (parts.empty() || parts.back().type == kind::root) return fail("path does not have a parent");
  parts.pop_back();
  return checked_utf8(render(parts));
}

result<std::string> basename(std::string_view path, const std::string* ext) {
  const auto name = file_name(path);
  if (!name) return fail("path does not have a basename");
  std::string_view out = *name;
  // The suffix is compared literally, dot included: "b.txt" loses ".txt" to become "b", but with
  // "txt" becomes "b.". The size test comes first because the unsigned subtraction would otherwise
  // wrap.
  if (ext && out.size() >= ext->size() && out.substr(out.size() - ext->size()) == *ext) {
    out.remove_suffix(ext->size());
  }
  return utf8::lossy(out);
}

// Takes what follows the last dot: "a.tar.gz" gives "gz" and "a." gives an empty string. A name
// whose only dot is its first character, such as ".profile", has no extension.
result<std::string> extname(std::string_view path) {
  const auto name = file_name(path);
  const auto dot = name ? name->rfind('.') : std::string_view::npos;
  if (dot == std::string_view::npos || dot == 0) return fail("path does not have an extension");
  return utf8::lossy(name->substr(dot + 1));
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

result<std::string> append_to_base(std::string_view base, std::string_view path, bool resource_base) {
  std::string relative;
  if (resource_base) {
    for (const auto& c : components_of(path)) {
      if (c.type == kind::current) continue;
      if (!relative.empty()) relative += '/';
      // Steps that would lead out of the base become ordinary names: "/../a" turns into
      // "_root_/_up_/a".
      relative += c.type == kind::root ? "_root_" : c.type == kind::parent ? "_up_" : std::string(c.text);
    }
  } else if (is_absolute(path)) {
    return checked_utf8(std::string(path));
  } else {
    relative = path;
  }
  std::string out(base);
  if (!relative.empty()) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += relative;
  }
  return checked_utf8(std::move(out));
}

}  // namespace korvandel::commands::path
