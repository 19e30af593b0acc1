#include "updater/http_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "local_server.hpp"

namespace updater = korvandel::updater;
using updater::testing::https_server;
using updater::testing::route;
using updater::testing::temp_dir;
using updater::testing::tls_identity;

namespace {

// A GET of `url` with a client made for `network`: the body, or the failure's text.
korvandel::result<std::string> fetch(const updater::network_settings& network, const std::string& url) {
  auto client = updater::http_client::create(network, std::chrono::seconds(20), {});
  if (!client) return korvandel::forward_error(client);
  std::string body;
  auto head = client->get(
      *korvandel::url::parse(url), {}, [](const updater::response_head&) { return true; },
      [&body](std::span<const std::uint8_t> data) {
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
        return true;
      });
  if (!head) return korvandel::fail(head.error().message);
  return body;
}

}  // namespace

// Connections trust the system's store and, beside it, the extra certificate of the network
// settings (a file, or PEM text): one that a server presents itself, or the authority that
// issued it. Nothing else is trusted, and material that cannot be read or parsed fails.
TEST(HttpClient, TrustsTheSystemStoreAndTheExtraCertificate) {
  const tls_identity self_signed;
  const tls_identity authority = tls_identity::authority();
  const tls_identity issued = tls_identity::issued_by(authority);
  route hello;
  hello.target = "/hello";
  hello.body = "hello";
  https_server self_signed_server({hello}, self_signed);
  https_server issued_server({hello}, issued);

  temp_dir files;
  const auto certificate = updater::testing::read_file(self_signed.certificate());
  auto corrupt = certificate;
  corrupt[corrupt.size() / 2] = '*';  // inside the base64
  updater::testing::write_file(files / "corrupt.pem", corrupt);
  updater::testing::write_file(files / "not-pem.txt", "no certificate here\n");

  const std::string untrusted = "SSL peer certificate or SSH remote key was not OK: SSL certificate problem: ";
  const std::string bad_bundle =
      "Problem with the SSL CA cert (path? access rights?): error importing CA certificate blob";
  struct {
    const char* name;
    std::filesystem::path file;
    std::string pem;
    const https_server& server;
    std::string error;  // empty: the body arrives
  } cases[] = {
      {"no extra certificate", {}, "", self_signed_server, untrusted + "self-signed certificate"},
      {"the server's own certificate", self_signed.certificate(), "", self_signed_server, ""},
      {"the same as PEM text", {}, certificate, self_signed_server, ""},
      {"the file wins over the text", self_signed.certificate(), "not a certificate", self_signed_server, ""},
      {"the issuing authority", authority.certificate(), "", issued_server, ""},
      {"the issued certificate itself", issued.certificate(), "", issued_server, ""},
      {"no extra certificate, issued", {}, "", issued_server, untrusted + "unable to get local issuer certificate"},
      {"an authority that did not issue it", authority.certificate(), "", self_signed_server,
       untrusted + "self-signed certificate"},
      {"a certificate that did not sign it", self_signed.certificate(), "", issued_server,
       untrusted + "unable to get local issuer certificate"},
      {"corrupt PEM", files / "corrupt.pem", "", self_signed_server, bad_bundle},
      {"text without a certificate", files / "not-pem.txt", "", self_signed_server,
       untrusted + "self-signed certificate"},
      {"a missing file", "/nonexistent/cert.pem", "", self_signed_server,
       "cannot read the certificate file /nonexistent/cert.pem"},
  };
  // Twice over: the first requests prepare what later ones reuse.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      updater::network_settings network;
      network.no_proxy = true;
      network.trusted_certificate = c.file;
      network.trusted_certificate_pem = c.pem;
      auto body = fetch(network, c.server.url("/hello"));
      if (c.error.empty()) {
        ASSERT_TRUE(body) << c.name << ": " << body.error().message;
        EXPECT_EQ(*body, "hello") << c.name;
      } else {
        ASSERT_FALSE(body) << c.name;
        EXPECT_EQ(body.error().message, c.error) << c.name;
      }
    }
  }
}

// One client serves many requests, from several threads at once.
TEST(HttpClient, OneClientManyRequests) {
  const tls_identity identity;
  route hello;
  hello.target = "/hello";
  hello.body = "hello";
  https_server server({hello}, identity);
  for (bool extra : {true, false}) {
    updater::network_settings network;
    network.no_proxy = true;
    if (extra) network.trusted_certificate = identity.certificate();
    auto client = updater::http_client::create(network, std::chrono::seconds(20), {});
    ASSERT_TRUE(client);
    std::vector<std::string> outcomes(4);
    std::vector<std::thread> threads;
    for (std::size_t n = 0; n < outcomes.size(); ++n) {
      threads.emplace_back([&, n] {
        for (int i = 0; i < 3; ++i) {
          std::string body;
          auto head = client->get(
              *korvandel::url::parse(server.url("/hello")), {}, [](const updater::response_head&) { return true; },
              [&body](std::span<const std::uint8_t> d) {
                body.append(reinterpret_cast<const char*>(d.data()), d.size());
                return true;
              });
          outcomes[n] += head ? body + ";" : head.error().message + ";";
        }
      });
    }
    for (auto& t : threads) t.join();
    const std::string each = extra ? "hello"
                                   : "SSL peer certificate or SSH remote key was not OK: SSL certificate problem: "
                                     "self-signed certificate";
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome, each + ";" + each + ";" + each + ";");
  }
}

// The extra certificate is for the servers: a proxy spoken to over TLS, configured or named
// by the environment, is verified against the system's store alone. Through a plain proxy
// the server is verified as without one.
TEST(HttpClient, ProxiesAndTheExtraCertificate) {
  const tls_identity identity;
  route hello;
  hello.target = "/hello";
  hello.body = "hello";
  https_server server({hello}, identity);
  https_server tls_proxy({}, identity);  // its certificate is the extra one
  https_server plain_proxy({});
  const std::string untrusted_proxy = "SSL peer certificate or SSH remote key was not OK: SSL certificate problem: "
                                      "self-signed certificate";
  struct {
    const char* name;
    std::string configured;   // the configured proxy, if any
    std::string environment;  // https_proxy, if any
    std::string error;        // empty: the body arrives
  } cases[] = {
      {"configured plain proxy", plain_proxy.url(""), "", ""},
      {"plain proxy from the environment", "", plain_proxy.url(""), ""},
      {"configured TLS proxy", tls_proxy.url(""), "", untrusted_proxy},
      {"TLS proxy from the environment", "", tls_proxy.url(""), untrusted_proxy},
  };
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  for (const auto& c : cases) {
    updater::network_settings network;
    network.trusted_certificate = identity.certificate();
    if (!c.configured.empty()) network.proxy = *korvandel::url::parse(c.configured);
    if (!c.environment.empty()) setenv("https_proxy", c.environment.c_str(), 1);
    auto body = fetch(network, server.url("/hello"));
    unsetenv("https_proxy");
    if (c.error.empty()) {
      ASSERT_TRUE(body) << c.name << ": " << body.error().message;
      EXPECT_EQ(*body, "hello") << c.name;
    } else {
      ASSERT_FALSE(body) << c.name;
      EXPECT_EQ(body.error().message, c.error) << c.name;
    }
  }
  // The plain proxy carried both requests that went through it.
  EXPECT_EQ(plain_proxy.requests().size(), 2u);
}
