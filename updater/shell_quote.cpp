#include "updater/shell_quote.hpp"

namespace korvandel::updater {

std::string quote_shell_word(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string replace_bundle_command(std::string_view bundle, std::string_view extracted) {
  const std::string target = quote_shell_word(bundle);
  const std::string staged = quote_shell_word(extracted);
  // chown -R follows no symbolic link, but chmod follows one named on its command line: the
  // test comes after the chown, when the user can no longer rename the root-owned staged
  // directory in a sticky temporary directory, so it cannot be swapped for a link in between.
  return "chown -R root:root " + staged + " && test ! -L " + staged + " && chmod -R go-w " + staged + " && rm -rf " +
         target + " && mv -f " + staged + " " + target + " || { rm -rf " + staged + "; exit 1; }";
}

std::string administrator_script(std::string_view shell_command) {
  std::string literal;
  for (char c : shell_command) {
    if (c == '\\' || c == '"') literal += '\\';
    literal += c;
  }
  return "do shell script \"" + literal + "\" with administrator privileges";
}

}  // namespace korvandel::updater
