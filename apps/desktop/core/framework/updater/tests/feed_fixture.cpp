/*
 * Starts and stops the loopback feed and the threads around each test, and builds the settings,
 * options and signatures that fit it. SetUp creates the certificates first, since the server needs
 * them to start and options() later hands out their CA as the extra trusted one. settings() and
 * sign() use the same fixture key, so signatures made by default match the configured public key.
 */
#include "feed_fixture.hpp"

#include <random>

#include "zr/base/base64.hpp"
#include "zr/testserver/test_certs.hpp"

namespace zr::framework::updater::testing {

void FeedFixture::SetUp() {
  // The random suffix keeps test processes that run at the same time out of each other's folder.
  folder_ = std::filesystem::temp_directory_path() / ("zr-updater-" + std::to_string(std::random_device{}()));
  auto pki = testserver::make_test_pki(folder_ / "pki", "updater-test-ca", {{"feed", {"IP:127.0.0.1"}}});
  ASSERT_TRUE(pki.ok()) << pki.error().describe();
  ca_file_ = pki->ca.certificate;
  auto server = feedserver::FeedServer::start(pki->leaves[0].certificate, pki->leaves[0].private_key);
  ASSERT_TRUE(server.ok()) << server.error().describe();
  server_ = std::move(*server);
  // Must come before the threads: without outstanding work io_.run() would return at once and
  // nothing would run the coroutines.
  work_.emplace(io_.get_executor());
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

void FeedFixture::TearDown() {
  work_.reset();
  // Ends run() even if work is still queued, so the joins below return before the server is
  // destroyed.
  io_.stop();
  for (auto& t : threads_) t.join();
  server_.reset();
  std::error_code ec;
  // The error_code overload does not throw on a file system error, so a failed cleanup does not
  // fail the test.
  std::filesystem::remove_all(folder_, ec);
}

UpdaterSettings FeedFixture::settings(const std::string& feed_path) const {
  return {{server_->url(feed_path)}, public_key_setting(key_.public_key()), "passive"};
}

UpdaterOptions FeedFixture::options() const {
  UpdaterOptions o;
  o.feed = quick_limits();
  o.download = quick_limits(kMaxDownloadBytes);
  o.trust.extra_ca_file = ca_file_;
  return o;
}

Result<Updater> FeedFixture::updater(const std::string& feed_path, std::string_view current) const {
  return Updater::create(settings(feed_path), current, options());
}

std::string FeedFixture::sign(const std::string& bytes, const SecretKey* key) const {
  const Signature s = sign_artifact(key ? *key : key_, as_bytes(bytes), "timestamp:1700000000\tfile:release.tar.gz");
  return base64::encode(as_bytes(signature_text(s)));
}

}  // namespace zr::framework::updater::testing
