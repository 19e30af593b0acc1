/*
 * Checks minisign verification through both the one-call verify_signature and the
 * signature_verifier that is fed in pieces, and expects the two to agree. Signature and key are
 * passed as base64 of a whole minisign text, which itself holds base64 lines, so there are two
 * layers to damage. The helpers take such a text apart into lines, alter one and put it together
 * again. Both signature forms are covered: prehashed, where the pieces are hashed as they come,
 * and legacy, where the whole buffer is needed at the end.
 */
#include "updater/verify.hpp"

#include <gtest/gtest.h>

#include "local_server.hpp"
#include "support/base64.hpp"

namespace updater = korvandel::updater;
namespace b64 = korvandel::base64;
using updater::testing::minisign_keys;

namespace {

// Returns a view, not a copy, so the text must outlive its use. A temporary such as `data + "x"`
// is fine only within the same full expression.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The line feeds are dropped, and one at the very end adds no empty line: "a\nb\n" gives two
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends every line with a line feed, the last one too, so it undoes lines_of for a text that ended
// in one.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Replaces the base64 line `index` of a minisign text with the same bytes altered by `edit`.
std::string edit_line(const std::string& text, std::size_t index,
                      const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  // An index past the last line throws. The decoded result is dereferenced unchecked, so the index
  // must name a base64 line: 1 or 3 in a signature text, 1 in a public key text.
  auto lines = lines_of(text);
  auto bytes = *b64::decode(lines.at(index));
  edit(bytes);
  lines[index] = b64::encode(bytes);
  return joined(lines);
}

// GoogleTest constructs the fixture anew for each test, so a key pair is shared within one test
// but not between tests.
class Verify : public ::testing::Test {
 protected:
  minisign_keys keys;
  const std::string data = "release archive bytes\n";
};

}  // namespace

TEST_F(Verify, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    const auto text = keys.signature_text(data, legacy);
    // The second byte of the decoded signature line tells the form, 'D' for prehashed and 'd' for
    // legacy. Checking it first makes sure that the helper produced the form this round is about.
    EXPECT_EQ(b64::decode(lines_of(text)[1])->at(1), legacy ? 'd' : 'D');
    auto verified = updater::verify_signature(bytes_of(data), b64::encode(text), keys.pubkey());
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
    EXPECT_FALSE(updater::verify_signature(bytes_of(data + "x"), b64::encode(text), keys.pubkey()));
  }
  // Carriage returns before the line feeds change nothing.
  auto crlf = keys.signature_text(data);
  // The insertion moves the line feed from `at` to `at + 1`, so the search must go on from `at +
  // 2`. Starting at `at + 1` would find the same line feed again and never end.
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  EXPECT_TRUE(updater::verify_signature(bytes_of(data), b64::encode(crlf), keys.pubkey()));
}

TEST_F(Verify, RejectsTamperedAndForeignSignatures) {
  const auto text = keys.signature_text(data);
  const auto other_keys = minisign_keys();
  const std::string verification_failed = "The signature verification failed";
  const std::string invalid_encoding = "Invalid encoding in minisign data";
  const std::string unsupported = "This signature algorithm is not supported by this implementation";

  auto edited_comment = lines_of(text);
  edited_comment[2] += " (edited)";
  auto no_prefix = lines_of(text);
  // Overwrites the eight characters of "trusted " with capitals. The expected error is the
  // encoding one, so the prefix has to be checked before the global signature.
  no_prefix[2].replace(0, 8, "TRUSTED ");
  auto short_lines = lines_of(text);
  // Drops the global signature, leaving three of the four lines.
  short_lines.pop_back();

  struct {
    const char* name;
    std::string signature;  // base64 of the signature text unless noted
    std::string pubkey;
    std::string error;  // empty: any base64 decoder error
  } cases[] = {
      {"edited trusted comment", b64::encode(joined(edited_comment)), keys.pubkey(), verification_failed},
      {"another key", other_keys.sign(data), keys.pubkey(),
       "The signature was created with a different key than the one provided"},
      {"same key material, other key id", b64::encode(edit_line(text, 1, [](auto& b) { b[2] ^= 1; })), keys.pubkey(),
       "The signature was created with a different key than the one provided"},
      {"flipped signature bit", b64::encode(edit_line(text, 1, [](auto& b) { b[20] ^= 1; })), keys.pubkey(),
       verification_failed},
      {"flipped global signature bit", b64::encode(edit_line(text, 3, [](auto& b) { b[0] ^= 1; })), keys.pubkey(),
       verification_failed},
      {"unknown algorithm", b64::encode(edit_line(text, 1, [](auto& b) { b[1] = 'X'; })), keys.pubkey(), unsupported},
      {"unknown key algorithm", b64::encode(text),
       b64::encode(edit_line(keys.public_key_text(), 1, [](auto& b) { b[0] = 'F'; })), unsupported},
      {"short signature line", b64::encode(edit_line(text, 1, [](auto& b) { b.pop_back(); })), keys.pubkey(),
       invalid_encoding},
      {"short global signature", b64::encode(edit_line(text, 3, [](auto& b) { b.pop_back(); })), keys.pubkey(),
       invalid_encoding},
      {"no trusted comment prefix", b64::encode(joined(no_prefix)), keys.pubkey(), invalid_encoding},
      {"missing line", b64::encode(joined(short_lines)), keys.pubkey(), invalid_encoding},
      {"one-line public key", b64::encode(text), b64::encode(lines_of(keys.public_key_text())[0]), invalid_encoding},
      {"raw signature text", text, keys.pubkey(), ""},
      {"line break inside the base64",
       [&] {
         auto s = b64::encode(text);
         // Puts a line feed after 40 characters of the outer base64, which the decoder must refuse
         // and not skip.
         s.insert(40, "\n");
         return s;
       }(),
       keys.pubkey(), ""},
      {"raw public key text", b64::encode(text), keys.public_key_text(), ""},
  };
  for (const auto& c : cases) {
    auto verified = updater::verify_signature(bytes_of(data), c.signature, c.pubkey);
    ASSERT_FALSE(verified) << c.name;
    // Fed in pieces, the verifier reports the same fault, once the data is complete.
    updater::signature_verifier streaming(c.signature, c.pubkey);
    streaming.update(bytes_of(data).first(5));
    streaming.update(bytes_of(data).subspan(5));
    // The constructor and update hand back nothing that is checked here, so a malformed key or
    // signature has to surface in finish.
    auto finished = streaming.finish(bytes_of(data));
    ASSERT_FALSE(finished) << c.name;
    EXPECT_EQ(finished.error().message, verified.error().message) << c.name;
    if (c.error.empty()) {
      EXPECT_TRUE(verified.error().message.starts_with("Invalid ")) << c.name << ": " << verified.error().message;
      auto key_decoded = b64::decode(c.pubkey);
      // The key is decoded before the signature, so its decoder error wins. Only when the key
      // decodes is the signature's error expected.
      const auto expected = key_decoded ? b64::decode(c.signature).error().message : key_decoded.error().message;
      EXPECT_EQ(verified.error().message, expected) << c.name;
    } else {
      EXPECT_EQ(verified.error().message, c.error) << c.name;
    }
  }
}

// The prehashed form is hashed piece by piece as a download arrives; however the data is cut,
// the result is that of the whole buffer, and a change anywhere is caught.
TEST_F(Verify, PiecesVerifyLikeTheWholeBuffer) {
  // Longer than a few BLAKE2b blocks (128 bytes), with cuts on and off the block edges.
  std::string body;
  // The letters run a, h, o, v, c and repeat every 26 bytes. As 128 is no multiple of 26,
  // neighbouring hash blocks differ.
  for (std::size_t i = 0; i < 1000; ++i) body += static_cast<char>('a' + (i * 7) % 26);
  // Each split must add up to 1000, the length of the body, since the cutting does not check for
  // running past the end. The zeros feed empty pieces, which must change nothing.
  const std::vector<std::vector<std::size_t>> splits = {
      {1000}, {1, 999}, {128, 128, 744}, {127, 1, 0, 129, 743}, {999, 1}, {0, 500, 0, 500, 0},
      std::vector<std::size_t>(1000, 1),
  };
  // `text` cut at the lengths of `split`.
  auto cut = [](const std::string& text, const std::vector<std::size_t>& split) {
    // The pieces are views into `text`, so the string has to live until they have been fed.
    std::vector<std::span<const std::uint8_t>> pieces;
    for (std::size_t at = 0; const auto length : split) {
      pieces.push_back(bytes_of(text).subspan(at, length));
      at += length;
    }
    return pieces;
  };
  for (bool legacy : {false, true}) {
    const auto signature = keys.sign(body, legacy);
    for (const auto& split : splits) {
      const auto label = std::string(legacy ? "legacy, " : "prehashed, ") + std::to_string(split.size()) + " pieces";
      updater::signature_verifier verifier(signature, keys.pubkey());
      // A legacy signature covers the data itself and not its hash, so it can only be checked
      // against the whole buffer passed to finish.
      EXPECT_EQ(verifier.hashes_pieces(), !legacy) << label;
      for (const auto piece : cut(body, split)) verifier.update(piece);
      auto verified = verifier.finish(bytes_of(body));
      EXPECT_TRUE(verified) << label << ": " << verified.error().message;

      // One byte changed in one piece (of the thousand single bytes, every 97th), in both the
      // pieces and the whole.
      for (std::size_t k = 0, at = 0; k < split.size(); at += split[k], ++k) {
        // An empty piece has no byte to change. Only the split into single bytes has as many
        // pieces as the body has bytes; there k = 0, 97, 194 and so on up to 970 are tried.
        // Skipping still runs the loop step, so `at` stays the start of piece k.
        if (split[k] == 0 || (split.size() == body.size() && k % 97 != 0)) continue;
        std::string tampered = body;
        // Changes the middle byte of the piece. For {128, 128, 744} and k = 1 that is 128 + 64,
        // byte 192. Flipping 0x20 turns the small letter into a capital, so the byte always
        // differs.
        tampered[at + split[k] / 2] ^= 0x20;
        updater::signature_verifier changed(signature, keys.pubkey());
        for (const auto piece : cut(tampered, split)) changed.update(piece);
        auto refused = changed.finish(bytes_of(tampered));
        ASSERT_FALSE(refused) << label << ", piece " << k;
        EXPECT_EQ(refused.error().message, "The signature verification failed") << label << ", piece " << k;
      }
    }
  }

  // Pieces that do not add up to the signed data fail, even when the whole is given right.
  const auto signature = keys.sign(body);
  const auto all = bytes_of(body);
  const std::vector<std::vector<std::span<const std::uint8_t>>> wrong = {
      {all.first(600)},                                    // the end missing
      {all.first(600), all.first(600), all.subspan(600)},  // a piece twice
      {all.subspan(600), all.first(600)},                  // out of order
  };
  // finish gets the correct buffer each time, so these failures show that a prehashed signature is
  // judged by the pieces fed earlier and not by that buffer.
  for (const auto& pieces : wrong) {
    updater::signature_verifier verifier(signature, keys.pubkey());
    for (const auto piece : pieces) verifier.update(piece);
    EXPECT_FALSE(verifier.finish(all)) << pieces.size() << " pieces";
  }
}

TEST_F(Verify, DecodedTextMustBeUtf8) {
  // The bytes 0xff and 0xfe never occur in UTF-8. The base64 around them is valid, so the fault
  // appears only after decoding.
  const std::string not_utf8 = b64::encode(std::string("\xff\xfe untrusted comment"));
  const std::string message = "The signature " + not_utf8 +
                              " could not be decoded, please check if it is a valid base64 string. The signature must "
                              "be the contents of the `.sig` file generated by the Orbel bundler, as a string.";
  auto bad_signature = updater::verify_signature(bytes_of(data), not_utf8, keys.pubkey());
  ASSERT_FALSE(bad_signature);
  EXPECT_EQ(bad_signature.error().message, message);
  // A key that is not UTF-8 gives the same message, which quotes the encoded input and speaks of a
  // signature in this case too.
  auto bad_key = updater::verify_signature(bytes_of(data), keys.sign(data), not_utf8);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error().message, message);
}
