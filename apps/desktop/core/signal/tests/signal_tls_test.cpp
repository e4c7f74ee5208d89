/*
 * Checks which server certificates the signal client accepts over wss. SetUp writes two
 * certificate authorities to a temporary folder; a test then serves one leaf, points a client at
 * it by IP or by name, and waits on the client's status. The URL's host is what the certificate is
 * matched against, so one leaf can pass under one host and fail under another.
 */
#include <cstdlib>
#include <filesystem>

#include "signal_fixture.hpp"
#include "zr/testserver/test_certs.hpp"

namespace zr::signal::testing {
namespace {

// A trusted CA with three server certificates, and a second CA nobody trusts.
class SignalTlsTest : public SignalFixture {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // folder.
    folder = std::filesystem::temp_directory_path() /
             ("zr-signal-tls-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    auto trusted = testserver::make_test_pki(folder, "trusted-ca",
                                             {{"good", {"DNS:localhost", "IP:127.0.0.1"}},
                                              {"other-name", {"DNS:other.test", "IP:127.0.0.1"}},
                                              {"no-ip", {"DNS:localhost"}}});
    // Same names as the trusted "good" leaf, so the issuer is what makes it fail. Its folder lies
    // inside the first, so one remove_all takes both.
    auto stranger = testserver::make_test_pki(folder / "stranger", "stranger-ca", {{"good", {"DNS:localhost", "IP:127.0.0.1"}}});
    ASSERT_TRUE(trusted.ok() && stranger.ok());
    pki = *trusted;
    untrusted_leaf = stranger->leaves[0];
    run_threads();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::unique_ptr<testserver::SignalServer> tls_server(const testserver::CertFiles& leaf) {
    return start_server({.tls = testserver::TlsFiles{leaf.certificate, leaf.private_key}});
  }
  static std::string url(std::string_view host, std::uint16_t port) {
    return "wss://" + std::string(host) + ":" + std::to_string(port) + "/v1/signal";
  }
  TlsTrust trust() const { return TlsTrust{pki.ca.certificate}; }

  // The status message of the first failed attempt.
  std::string first_failure(const Client& client) {
    // Stays empty if no offline status with a message turns up in time; the caller's prefix check
    // then fails.
    std::string message;
    eventually([&] {
      auto status = signal_status(client.handle);
      if (status.state == "offline" && status.message) message = *status.message;
      return !message.empty();
    });
    return message;
  }

  std::filesystem::path folder;
  testserver::TestPki pki;
  testserver::CertFiles untrusted_leaf;
};

SignalTimings slow_retries() {
  auto t = fast_timings();
  t.backoff_initial = t.backoff_max = 10'000ms;
  return t;
}

TEST_F(SignalTlsTest, TrustedCertificateByIpAndByName) {
  auto server = tls_server(pki.leaves[0]);
  auto by_ip = start_client(config_for(url("127.0.0.1", server->port())), fast_timings(), 1, trust());
  auto by_name = start_client(config_for(url("localhost", server->port())), fast_timings(), 2, trust());
  EXPECT_TRUE(eventually([&] { return is_online(by_ip) && is_online(by_name); }));
}

TEST_F(SignalTlsTest, RefusesWhatCannotBeVerified) {
  struct Case { int leaf; std::string host; std::string reason; };
  const Case cases[] = {
      {-1, "127.0.0.1", "unable to get local issuer certificate"},  // signed by a CA we do not trust
      {1, "localhost", "hostname mismatch"},
      {2, "127.0.0.1", "IP address mismatch"},
  };
  std::uint8_t seed = 1;
  for (const auto& c : cases) {
    auto server = tls_server(c.leaf < 0 ? untrusted_leaf : pki.leaves[c.leaf]);
    auto client = start_client(config_for(url(c.host, server->port())), slow_retries(), seed++, trust());
    const auto message = first_failure(client);
    EXPECT_TRUE(message.starts_with("Sem conexão: ")) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(server->online().size(), 0u);
  }
}

TEST_F(SignalTlsTest, SystemTrustHonoursSslCertFile) {
  auto server = tls_server(pki.leaves[0]);
  // Before any TLS context exists in this process; each test case runs in its own process.
  ::setenv("SSL_CERT_FILE", pki.ca.certificate.c_str(), 1);
  // The empty TlsTrust names no CA file, so the test CA can reach the client just through
  // SSL_CERT_FILE.
  auto client = start_client(config_for(url("127.0.0.1", server->port())), fast_timings(), 1, TlsTrust{});
  EXPECT_TRUE(eventually([&] { return is_online(client); }));
}

}  // namespace
}  // namespace zr::signal::testing
