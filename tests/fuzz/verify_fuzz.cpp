// Minisign public keys and signatures with verification. The input is a mode byte, then the
// public key, the signature and the signed message, separated by NUL bytes. Mode bit 0 set:
// key and signature are the files' text, base64-encoded here as the configuration and the
// manifest carry them; clear: they are passed as they stand. The rest of the mode byte sets
// the piece size for the streaming verifier, which must reach exactly the verdict (and the
// error text) of the one-shot verification. A message that verifies must stop verifying
// when one of its bits changes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/base64.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "updater/verify.hpp"

namespace {

using namespace korvandel;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string verdict(const result<void>& r) { return r ? std::string("verified") : r.error().message; }

std::string in_pieces(std::span<const std::uint8_t> message, std::string_view signature, std::string_view key,
                      std::size_t piece) {
  updater::signature_verifier verifier(signature, key);
  if (verifier.hashes_pieces()) {
    for (std::size_t at = 0; at < message.size(); at += piece) {
      verifier.update(message.subspan(at, std::min(piece, message.size() - at)));
    }
  }
  return verdict(verifier.finish(message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool as_files = (data[0] & 1) != 0;
  const std::size_t piece = 1 + (data[0] >> 1);
  const auto fields = fuzz::fields_of(fuzz::text_of(data + 1, size - 1), '\0', 3);
  const std::string key = as_files ? base64::encode(fields[0]) : std::string(fields[0]);
  const std::string signature = as_files ? base64::encode(fields[1]) : std::string(fields[1]);
  const auto message = bytes_of(fields[2]);

  const std::string whole = verdict(updater::verify_signature(message, signature, key));
  const std::string pieces = in_pieces(message, signature, key, piece);
  if (whole != pieces) fuzz::fault("the streaming verifier disagrees: " + whole + " / " + pieces, fields[2]);

  if (whole == "verified" && !message.empty()) {
    std::vector<std::uint8_t> changed(message.begin(), message.end());
    changed[changed.size() / 2] ^= 0x01;
    if (updater::verify_signature(changed, signature, key)) fuzz::fault("a changed message verifies", fields[2]);
  }
  return 0;
}
