// capability_resolver: resolves the shell's capability against the permission manifests
// generated from the command sets' lists, and writes the resolved table as C++.
//
//   capability_resolver --capability <file.json> --output <file.cpp> [--manifests <file.json>]
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/capability_resolver/emit.hpp"
#include "tools/capability_resolver/manifest.hpp"
#include "tools/capability_resolver/resolve.hpp"

namespace {

// Exit status 2 marks wrong usage; failures while reading, resolving or writing give 1.
int usage() {
  std::cerr << "usage: capability_resolver --capability <file.json> --output <file.cpp> [--manifests <file.json>]\n";
  return 2;
}

// Writes only when the content changed, so that an unchanged table rebuilds nothing.
bool write_if_changed(const std::string& path, const std::string& content) {
  {
    // The inner block closes this stream before the same path is opened for writing. A file that
    // cannot be opened is treated as changed and gets written.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == content) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing first brings out write errors still held back by the buffer. A failed open also ends
  // up here as false.
  return static_cast<bool>(out.flush());
}

}  // namespace

// Both outputs are written only after the capability has been parsed and resolved, so a faulty
// capability leaves the existing files untouched.
int main(int argc, char** argv) {
  std::string capability_path, output_path, manifests_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Every option takes a value, so an argument in last place is an error, and `argv[++i]` below
    // stays in range. The value is taken as it stands, even if it looks like an option; a repeated
    // option keeps the last value.
    if (i + 1 >= argc) return usage();
    if (arg == "--capability") {
      capability_path = argv[++i];
    } else if (arg == "--output") {
      output_path = argv[++i];
    } else if (arg == "--manifests") {
      manifests_path = argv[++i];
    } else {
      return usage();
    }
  }
  if (capability_path.empty() || output_path.empty()) return usage();

  std::ifstream in(capability_path);
  if (!in) {
    std::cerr << "capability_resolver: cannot read " << capability_path << "\n";
    return 1;
  }
  // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) {
    std::cerr << "capability_resolver: " << capability_path << " is not valid JSON\n";
    return 1;
  }
  auto cap = korvandel::capability::parse_capability(doc);
  if (!cap) {
    std::cerr << "capability_resolver: " << cap.error().message << "\n";
    return 1;
  }
  const auto manifests = korvandel::capability::build_manifests();
  auto table = korvandel::capability::resolve(manifests, *cap);
  if (!table) {
    std::cerr << "capability_resolver: " << table.error().message << "\n";
    return 1;
  }
  if (!manifests_path.empty() &&
      !write_if_changed(manifests_path, korvandel::capability::to_json(manifests).dump(2) + "\n")) {
    std::cerr << "capability_resolver: cannot write " << manifests_path << "\n";
    return 1;
  }
  if (!write_if_changed(output_path, korvandel::capability::emit_cpp(*table))) {
    std::cerr << "capability_resolver: cannot write " << output_path << "\n";
    return 1;
  }
  return 0;
}
