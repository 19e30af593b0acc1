// korvandel-release: makes and checks what the shell's updater consumes.
#include <ctime>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/release/command_line.hpp"

namespace {

namespace release = korvandel::release;

// Line breaks in the message become spaces so that a failure takes one line; the status comes back
// so that callers can return it straight from main.
int report_failure(std::string message, int status) {
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cerr << "korvandel-release: " << message << '\n';
  return status;
}

// Inherits the call operator of each lambda it is built from, so that std::visit picks one by the
// request's type; a request type without a handler does not compile.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;  // clang before 17 does not deduce aggregates

korvandel::result<std::string> run(const release::request& request) {
  const std::time_t now = std::time(nullptr);
  const release::password_source password = release::password_from_environment_or_terminal;
  // std::visit needs the same return type from each handler, so the help one spells its out.
  return std::visit(overloaded{
                        [](const release::help_request&) -> korvandel::result<std::string> { return release::usage(); },
                        [](const release::pack_request& r) { return release::pack(r); },
                        [&](const release::sign_request& r) { return release::sign(r, password, now); },
                        [&](const release::manifest_request& r) { return release::write_manifest(r, now); },
                        [](const release::verify_request& r) { return release::verify(r); },
                        [&](const release::keygen_request& r) { return release::keygen(r, password); },
                    },
                    request);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  auto request = release::parse_command_line(arguments);
  // A bad command line ends with status 2, work that fails with 1.
  if (!request) return report_failure(request.error().message + " (korvandel-release --help shows the usage)", 2);
  try {
    auto outcome = run(*request);
    if (!outcome) return report_failure(outcome.error().message, 1);
    std::cout << *outcome;
    // Some results, such as the one from keygen, do not end their last line.
    if (!outcome->ends_with('\n')) std::cout << '\n';
    // Buffered output can fail as late as the flush, for example on a full disk, so the stream is
    // tested after it.
    std::cout.flush();
    return std::cout ? 0 : report_failure("cannot write to the standard output", 1);
  } catch (const std::exception& e) {
    return report_failure(e.what(), 1);
  }
}
