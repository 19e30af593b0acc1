/*
 * Packs a bundle directory into an archive and lets the archive take its final path only after it
 * has unpacked to the same tree. The output path and the bundle's layout are checked before
 * anything is written. The archive goes out through the temporary file's descriptor, is read back
 * by path and unpacked, and its tree is compared with the one read at the start. A difference or
 * failure returns before commit(), so the destructor drops the temporary file.
 */
#include <sys/stat.h>

#include "support/os_error.hpp"
#include "tools/release/bundle_archive.hpp"
#include "tools/release/bundle_tree.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/file_bytes.hpp"
#include "tools/release/output_file.hpp"
#include "tools/release/unpacked_archive.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

namespace {

// Whether `path` would lie inside `directory` (both existing up to `path`'s parent).
bool lies_inside(const fs::path& path, const fs::path& directory) {
  std::error_code code;
  const fs::path parent = fs::weakly_canonical(fs::absolute(path, code).parent_path(), code);
  if (code) return false;
  // Both paths are resolved, so comparing names is enough. For the bundle /a/x, the output
  // /a/x/y/out has the parent /a/x/y and gives "y", inside; /a/x/out gives ".", inside; /a/out
  // gives "..", outside.
  const fs::path relative = parent.lexically_relative(directory);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

result<std::string> pack(const pack_request& request) {
  if (auto free = refuse_existing(request.output, request.force); !free) return forward_error(free);
  std::error_code code;
  const fs::path bundle = fs::canonical(request.bundle, code);
  if (code) return fail("cannot read " + request.bundle.string() + ": " + os_error_text(code), code);
  if (!fs::is_directory(bundle)) return fail(request.bundle.string() + " is not a directory");
  if (auto layout = check_bundle_layout(bundle); !layout) return forward_error(layout);
  // The temporary file is made beside the output, so an output in here would change the tree while
  // it is being packed.
  if (lies_inside(request.output, bundle)) {
    return fail("the archive " + request.output.string() + " would lie inside the bundle it holds");
  }

  auto tree = read_bundle_tree(bundle);
  if (!tree) return forward_error(tree);
  auto out = output_file::create(request.output, request.force, 0644);
  if (!out) return forward_error(out);
  if (auto written = write_bundle_archive(bundle, *tree, out->fd()); !written) return forward_error(written);

  // Read back from the disk and unpacked by the updater's own extraction, the archive must
  // give the bundle again, entry by entry.
  auto archive = read_file_bytes(out->temporary_path());
  if (!archive) return forward_error(archive);
  auto unpacked = unpacked_archive::unpack(*archive);
  if (!unpacked) return forward_error(unpacked);
  auto unpacked_tree = read_bundle_tree(unpacked->bundle());
  if (!unpacked_tree) return forward_error(unpacked_tree);
  auto difference = tree_difference(bundle, *tree, unpacked->bundle(), *unpacked_tree);
  if (!difference) return forward_error(difference);
  // An empty text means the trees match; otherwise it goes into the message.
  if (!difference->empty()) return fail("the archive does not unpack to the bundle: " + *difference);
  if (auto layout = check_bundle_layout(unpacked->bundle()); !layout) return forward_error(layout);

  if (auto committed = out->commit(); !committed) return forward_error(committed);
  return "packed " + bundle.string() + " into " + request.output.string() + " (" + std::to_string(tree->size()) +
         " entries, " + std::to_string(archive->size()) + " bytes); it unpacks to the same bundle";
}

}  // namespace korvandel::release
