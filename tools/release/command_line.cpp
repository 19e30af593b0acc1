/*
 * Turns the program's arguments into one request value without touching any file.
 * parse_command_line picks the command from the first word and gives the rest to that command's
 * own function. That function passes its table of options to parse_options, then takes operands,
 * required values and optional values from the result. The first problem found ends the parse and
 * is passed up as the error, so the order of the checks decides which message the user sees.
 */
#include "tools/release/command_line.hpp"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace korvandel::release {

namespace {

// One row of a command's option table. A row such as {"-o"} takes a value by default, while
// {"--force", false} is a bare flag.
struct option {
  std::string_view name;
  bool takes_value = true;
};

// What parse_options found. An option name lands in either values or flags, according to its row,
// and the transparent std::less<> lets both be searched by string_view without building a string.
struct parsed {
  std::vector<std::string> operands;
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  // Empty only when the option was not given; an option given with an empty string still yields a
  // value.
  [[nodiscard]] std::optional<std::string> value(std::string_view name) const {
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  [[nodiscard]] bool flag(std::string_view name) const { return flags.contains(name); }
};

// Sorts the arguments into operands, values and flags in one pass. Options and operands may be
// mixed in any order, and `command` serves only for the messages.
result<parsed> parse_options(std::string_view command, std::span<const std::string_view> arguments,
                             std::initializer_list<option> options) {
  parsed out;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // The size test makes an empty argument and a lone "-" operands rather than options.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      out.operands.emplace_back(argument);
      continue;
    }
    // The first "--" is dropped and everything after it is an operand, even a second "--". This is
    // how a file whose name starts with a dash can be named.
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const option* known = nullptr;
    for (const auto& o : options) {
      // The whole argument has to match, so joined forms such as --url=X are reported as unknown
      // options.
      if (o.name == argument) known = &o;
    }
    if (known == nullptr) return fail(std::string(command) + " has no option " + std::string(argument));
    // Repeating an option is an error rather than letting the last one win. Both containers are
    // searched because the name may be a flag or carry a value.
    if (out.values.contains(argument) || out.flags.contains(argument)) {
      return fail(std::string(argument) + " is given twice");
    }
    if (!known->takes_value) {
      out.flags.emplace(argument);
      continue;
    }
    if (i + 1 == arguments.size()) return fail(std::string(argument) + " needs a value");
    // The next argument is taken whatever it looks like, and the increment keeps the loop from
    // reading it again. In "-t -x", -x becomes the value of -t and is not looked up as an option.
    out.values.emplace(std::string(argument), std::string(arguments[++i]));
  }
  return out;
}

// Fails only when the option is absent; an empty value passes and is left to the command.
result<std::string> required(const parsed& p, std::string_view name, std::string_view command) {
  if (auto v = p.value(name)) return *v;
  return fail(std::string(command) + " needs " + std::string(name));
}

// No operand and several operands give the same message; `what` names the thing expected.
result<std::string> one_operand(const parsed& p, std::string_view command, std::string_view what) {
  if (p.operands.size() != 1) return fail(std::string(command) + " takes one " + std::string(what));
  return p.operands.front();
}

// Shows the first stray operand, which is often a word left over from an unquoted value.
result<void> no_operands(const parsed& p, std::string_view command) {
  if (!p.operands.empty()) return fail(std::string(command) + " takes no operand (" + p.operands.front() + ")");
  return {};
}

result<request> pack_from(std::span<const std::string_view> arguments) {
  auto p = parse_options("pack", arguments, {{"-o"}, {"--force", false}});
  if (!p) return forward_error(p);
  auto bundle = one_operand(*p, "pack", "bundle");
  if (!bundle) return forward_error(bundle);
  auto output = required(*p, "-o", "pack");
  if (!output) return forward_error(output);
  // The fields are filled by position, so this order has to follow the declaration of
  // pack_request.
  return pack_request{*bundle, *output, p->flag("--force")};
}

result<request> sign_from(std::span<const std::string_view> arguments) {
  auto p = parse_options("sign", arguments, {{"-s"}, {"-t"}, {"-o"}, {"--force", false}});
  if (!p) return forward_error(p);
  auto archive = one_operand(*p, "sign", "archive");
  if (!archive) return forward_error(archive);
  auto key = required(*p, "-s", "sign");
  if (!key) return forward_error(key);
  // Also filled by position: archive, secret key, trusted comment, output, force. The output
  // starts out absent and is set below only if -o was given, leaving the default to the signing
  // command.
  sign_request out{*archive, *key, p->value("-t"), std::nullopt, p->flag("--force")};
  if (auto o = p->value("-o")) out.output = *o;
  return out;
}

// Six options are required here although the table does not mark them so; the two loops below
// enforce it.
result<request> manifest_from(std::span<const std::string_view> arguments) {
  auto p = parse_options("manifest", arguments,
                         {{"--version"},
                          {"--url"},
                          {"--archive"},
                          {"--signature"},
                          {"--public-key"},
                          {"--notes"},
                          {"--date"},
                          {"--target"},
                          {"--flat", false},
                          {"-o"},
                          {"--force", false}});
  if (!p) return forward_error(p);
  if (auto none = no_operands(*p, "manifest"); !none) return forward_error(none);
  manifest_request out;
  // Pairs each option with the field it fills. Text fields and path fields need separate loops
  // because the elements of one braced list must share a type. When several options are missing,
  // the first in list order is reported, so --version comes before --archive.
  for (auto [name, field] : {std::pair{"--version", &out.version}, std::pair{"--url", &out.url}}) {
    auto value = required(*p, name, "manifest");
    if (!value) return forward_error(value);
    *field = *value;
  }
  for (auto [name, field] : {std::pair{"--archive", &out.archive}, std::pair{"--signature", &out.signature},
                             std::pair{"--public-key", &out.public_key}, std::pair{"-o", &out.output}}) {
    auto value = required(*p, name, "manifest");
    if (!value) return forward_error(value);
    *field = *value;
  }
  // These stay absent when not given, so that the command can tell a missing value from an empty
  // one and choose its default.
  out.notes = p->value("--notes");
  out.date = p->value("--date");
  out.target = p->value("--target");
  out.flat = p->flag("--flat");
  out.force = p->flag("--force");
  return out;
}

// Takes no --force, as this command has no output option.
result<request> verify_from(std::span<const std::string_view> arguments) {
  auto p = parse_options("verify", arguments, {{"--manifest"}, {"--archive"}, {"--public-key"}, {"--target"}});
  if (!p) return forward_error(p);
  if (auto none = no_operands(*p, "verify"); !none) return forward_error(none);
  verify_request out;
  for (auto [name, field] : {std::pair{"--manifest", &out.manifest}, std::pair{"--archive", &out.archive},
                             std::pair{"--public-key", &out.public_key}}) {
    auto value = required(*p, name, "verify");
    if (!value) return forward_error(value);
    *field = *value;
  }
  out.target = p->value("--target");
  return out;
}

// Here -s names the secret key file to create, while for sign it names the one to read.
result<request> keygen_from(std::span<const std::string_view> arguments) {
  auto p = parse_options("keygen", arguments, {{"-p"}, {"-s"}, {"--no-password", false}, {"--force", false}});
  if (!p) return forward_error(p);
  if (auto none = no_operands(*p, "keygen"); !none) return forward_error(none);
  auto public_key = required(*p, "-p", "keygen");
  if (!public_key) return forward_error(public_key);
  auto secret_key = required(*p, "-s", "keygen");
  if (!secret_key) return forward_error(secret_key);
  return keygen_request{*public_key, *secret_key, p->flag("--no-password"), p->flag("--force")};
}

}  // namespace

// Expects the program name to be removed already. Help is recognised only as the first word: "help
// pack" gives the help request and ignores the rest, but "pack -h" fails as an unknown option.
result<request> parse_command_line(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return fail("no command given");
  const std::string_view command = arguments.front();
  const auto rest = arguments.subspan(1);
  if (command == "-h" || command == "--help" || command == "help") return help_request{};
  if (command == "pack") return pack_from(rest);
  if (command == "sign") return sign_from(rest);
  if (command == "manifest") return manifest_from(rest);
  if (command == "verify") return verify_from(rest);
  if (command == "keygen") return keygen_from(rest);
  return fail("unknown command " + std::string(command));
}

// Nothing ties this text to the option tables above, so a change to an option has to be made in
// both places.
std::string usage() {
  return R"(Usage:
  korvandel-release pack BUNDLE.app -o ARCHIVE.tar.gz [--force]
  korvandel-release sign ARCHIVE -s SECRET_KEY [-t TRUSTED_COMMENT] [-o SIGNATURE] [--force]
  korvandel-release manifest --version V --url URL --archive ARCHIVE --signature SIGNATURE
      --public-key PUB [--notes TEXT] [--date RFC3339] [--target TARGET] [--flat] -o latest.json [--force]
  korvandel-release verify --manifest latest.json --archive ARCHIVE --public-key PUB [--target TARGET]
  korvandel-release keygen -p PUB -s SECRET [--no-password] [--force]

pack      the bundle as a gzip tar archive with one top directory, checked by unpacking it
          the way the updater installs it
sign      a minisign signature (prehashed) of the archive, SIGNATURE defaulting to ARCHIVE.sig;
          its trusted comment (TRUSTED_COMMENT, or the time and file name) ends with the
          version of the bundle inside, version:<v>, which the updater holds the manifest to;
          an encrypted key's password comes from KORVANDEL_SIGNING_PASSWORD, else the terminal
manifest  latest.json for the signed archive, per platform (TARGET defaulting to this
          machine's linux-<arch>) or, with --flat, for every platform; then checked as verify does
verify    the manifest, archive and key checked as the shell's updater checks them, the
          version the signature names and the bundle's own against the manifest's included
keygen    a minisign key pair, the secret key encrypted with a password (asked for twice, or
          KORVANDEL_SIGNING_PASSWORD) unless --no-password

PUB is a minisign public-key file or the base64 of one (the value of KORVANDEL_UPDATER_PUBKEY).
No output file is replaced without --force.
)";
}

}  // namespace korvandel::release
