#pragma once
// Test peers for the updater: a local HTTPS update server (update_server.py beside this
// file) with a certificate made by openssl, and minisign keys and signatures made by the
// minisign tool. Header-only so that the benchmarks can use it too.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/base64.hpp"

extern char** environ;

namespace korvandel::updater::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

class temp_dir {
 public:
  temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "korvandel-updater-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  ~temp_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Starts a program; its standard output comes back through `output_fd` when asked for.
// Its diagnostics are dropped when `quiet`.
inline pid_t spawn(const std::vector<std::string>& argv, int* output_fd = nullptr, bool quiet = false) {
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output_fd) {
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  }
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output_fd) {
    close(pipe_fds[1]);
    *output_fd = pipe_fds[0];
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

// Runs a program to its end; returns its standard output, throws when it fails.
inline std::string run(const std::vector<std::string>& argv) {
  int fd = -1;
  const pid_t pid = spawn(argv, &fd, true);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return output;
}

// A self-signed certificate and its key; by default for the address 127.0.0.1.
class tls_identity {
 public:
  explicit tls_identity(const std::string& subject_alt_name = "IP:127.0.0.1") {
    make({"-subj", "/CN=korvandel test", "-addext", "subjectAltName=" + subject_alt_name});
  }
  // A certificate authority, to issue the certificates of other identities.
  static tls_identity authority() {
    return tls_identity({"-subj", "/CN=korvandel test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                         "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  }
  // A certificate for the address 127.0.0.1 that `issuer` (an authority()) signed.
  static tls_identity issued_by(const tls_identity& issuer) {
    return tls_identity({"-subj", "/CN=korvandel test", "-addext", "subjectAltName=IP:127.0.0.1", "-addext",
                         "basicConstraints=CA:FALSE", "-CA", issuer.certificate().string(), "-CAkey",
                         issuer.key().string()});
  }
  tls_identity(tls_identity&&) = default;

  [[nodiscard]] fs::path certificate() const { return dir_->path() / "cert.pem"; }
  [[nodiscard]] fs::path key() const { return dir_->path() / "key.pem"; }

 private:
  explicit tls_identity(const std::vector<std::string>& options) { make(options); }
  void make(const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-keyout", key().string(), "-out", certificate().string()});
    run(argv);
  }

  std::unique_ptr<temp_dir> dir_ = std::make_unique<temp_dir>();
};

struct route {
  std::string target;  // "/path?query", or "/path" for any query
  long status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  fs::path body_file;  // instead of `body`
  bool chunked = false;
  std::size_t chunk_size = 4096;
  std::size_t repeat = 1;  // `body` sent this many times over
  double delay = 0;
  bool truncate = false;  // announce the whole body, send half, close
  bool stall = false;     // announce the whole body, send half, then hold the connection silent
};

// update_server.py on an ephemeral port of 127.0.0.1, up once the constructor returns.
class https_server {
 public:
  https_server(const std::vector<route>& routes, const tls_identity& identity)
      : https_server(routes, identity.certificate().string(), identity.key().string()) {}
  // The same server speaking plain HTTP.
  explicit https_server(const std::vector<route>& routes) : https_server(routes, "-", "-") {}
  https_server(const https_server&) = delete;
  https_server& operator=(const https_server&) = delete;
  ~https_server() { stop(); }

  [[nodiscard]] std::string url(std::string_view target) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }
  [[nodiscard]] int port() const { return port_; }

  // The requests received so far, in order: {method, target, headers (lower-case names)}.
  [[nodiscard]] std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(dir_ / "requests.jsonl"));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  https_server(const std::vector<route>& routes, const std::string& certificate, const std::string& key)
      : scheme_(certificate == "-" ? "http" : "https") {
    nlohmann::json table = nlohmann::json::object();
    for (const auto& r : routes) {
      nlohmann::json answer = {
          {"status", r.status}, {"headers", r.headers},   {"chunked", r.chunked}, {"chunk_size", r.chunk_size},
          {"repeat", r.repeat}, {"delay", r.delay},       {"truncate", r.truncate}, {"stall", r.stall}};
      if (r.body_file.empty()) {
        answer["body"] = r.body;
      } else {
        answer["body_file"] = r.body_file.string();
      }
      table[r.target] = answer;
    }
    write_file(dir_ / "routes.json", table.dump());
    const fs::path script = fs::path(__FILE__).parent_path() / "update_server.py";
    pid_ = spawn({"/usr/bin/python3", script.string(), certificate, key, (dir_ / "routes.json").string(),
                  (dir_ / "requests.jsonl").string()},
                 &output_);
    std::string line;
    for (char c; line.find('\n') == std::string::npos && read(output_, &c, 1) == 1;) line += c;
    if (!line.starts_with("listening on ")) {
      stop();
      throw std::runtime_error("the update server did not start: " + line);
    }
    port_ = std::stoi(line.substr(13));
  }

  void stop() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(output_);
  }

  std::string scheme_;
  temp_dir dir_;
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

// A URL nothing listens on: the connection is refused.
inline std::string unreachable_url(std::string_view target = "/") {
  return "https://127.0.0.1:1" + std::string(target);
}

// A minisign key pair made by the minisign tool.
class minisign_keys {
 public:
  minisign_keys() {
    run({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
  }
  // The `pubkey` configuration value: base64 of the public-key file.
  [[nodiscard]] std::string pubkey() const { return base64::encode(read_file(dir_ / "key.pub")); }
  [[nodiscard]] std::string public_key_text() const { return read_file(dir_ / "key.pub"); }

  // The signature file's text for `data`: prehashed by default, `legacy` for -l; with
  // minisign's own trusted comment unless one is given.
  [[nodiscard]] std::string signature_text(std::string_view data, bool legacy = false,
                                           const std::optional<std::string>& trusted_comment = std::nullopt) const {
    const auto file = dir_ / ("data" + std::to_string(counter_++));
    write_file(file, data);
    return signature_text_of_file(file, legacy, trusted_comment);
  }
  [[nodiscard]] std::string signature_text_of_file(
      const fs::path& file, bool legacy = false,
      const std::optional<std::string>& trusted_comment = std::nullopt) const {
    const auto sig = dir_ / (file.filename().string() + ".minisig");
    std::vector<std::string> argv = {"minisign", "-S",         "-W", "-s",         (dir_ / "key.sec").string(),
                                     "-x",       sig.string(), "-m", file.string()};
    if (legacy) argv.emplace_back("-l");
    if (trusted_comment) argv.insert(argv.end(), {"-t", *trusted_comment});
    run(argv);
    return read_file(sig);
  }
  // The release signature string: base64 of the signature file.
  [[nodiscard]] std::string sign(std::string_view data, bool legacy = false,
                                 const std::optional<std::string>& trusted_comment = std::nullopt) const {
    return base64::encode(signature_text(data, legacy, trusted_comment));
  }

 private:
  temp_dir dir_;
  mutable int counter_ = 0;
};

}  // namespace korvandel::updater::testing
