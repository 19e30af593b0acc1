/*
 * Gets a password from the environment variable or, if that is not set, from the controlling
 * terminal. The terminal path opens /dev/tty, turns echo off for each line read, and for a new
 * password reads a second line and compares the two. Typed bytes are collected straight into
 * secret_bytes, so no ordinary string holds them.
 */
#include "tools/release/password.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/release/file_descriptor.hpp"

namespace korvandel::release {

namespace {

constexpr std::size_t longest_password = 1024;

// The terminal with echo switched off while the object lives.
class silent_terminal {
 public:
  // If the settings cannot be read or changed, restore_ stays false and the destructor leaves the
  // terminal alone. Only ECHO is cleared, so line editing still works.
  explicit silent_terminal(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    restore_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  silent_terminal(const silent_terminal&) = delete;
  silent_terminal& operator=(const silent_terminal&) = delete;
  ~silent_terminal() {
    if (restore_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }

 private:
  int fd_;
  termios saved_{};
  bool restore_ = false;
};

void say(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

result<secret_bytes> read_line(int fd, std::string_view prompt) {
  // Allocated at full size, with shrink() cutting it down at the end. A line of 1024 bytes is
  // accepted; one more byte before the newline is refused.
  secret_bytes line(longest_password + 1);
  std::size_t length = 0;
  {
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed or
    // discarded.
    const silent_terminal quiet(fd);
    say(fd, prompt);
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      if (length == longest_password) {
        say(fd, "\n");
        return fail("the password is longer than " + std::to_string(longest_password) + " bytes");
      }
      line.data()[length++] = static_cast<std::uint8_t>(c);
    }
  }
  // The Enter key was not echoed either, so the line is ended by hand.
  say(fd, "\n");
  if (length > 0 && line.data()[length - 1] == '\r') --length;
  line.shrink(length);
  return line;
}

result<secret_bytes> from_terminal(std::string_view prompt, bool confirm) {
  const file_descriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.valid()) {
    return fail("the secret key needs a password: set " + std::string(password_variable) +
                " or run this on a terminal");
  }
  auto first = read_line(terminal.get(), prompt);
  if (!first || !confirm) return first;
  auto second = read_line(terminal.get(), "The same password again: ");
  if (!second) return forward_error(second);
  // Sizes come first because sodium_memcmp takes one length for both.
  if (first->size() != second->size() || sodium_memcmp(first->data(), second->data(), first->size()) != 0) {
    return fail("the two passwords differ");
  }
  return first;
}

}  // namespace

result<secret_bytes> password_from_environment_or_terminal(std::string_view prompt, bool confirm) {
  // A variable that is set but empty still counts and gives an empty password, without asking;
  // `confirm` plays no part here.
  if (const char* value = secure_getenv(std::string(password_variable).c_str()); value != nullptr) {
    const std::size_t length = std::strlen(value);
    secret_bytes password(length);
    std::memcpy(password.data(), value, length);
    return password;
  }
  return from_terminal(prompt, confirm);
}

}  // namespace korvandel::release
