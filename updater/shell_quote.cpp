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
  return "rm -rf " + target + " && mv -f " + quote_shell_word(extracted) + " " + target;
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
