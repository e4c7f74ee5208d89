// Wake-on-LAN errands: the repeat filter per upper-cased address, and what is logged.
#include <array>
#include <thread>

#include <boost/asio/ip/udp.hpp>

#include "negotiation_fixture.hpp"

namespace zr::session {
namespace {

using namespace test;

class WakeHelper : public NegotiationTest {
 protected:
  WakeHelper() {
    const std::uint16_t port = receiver.local_endpoint().port();
    options.wake_destination = signal::WakeDestination{"127.0.0.1", {port, port}};
    options.clock = [this] { return now; };
    receiver.non_blocking(true);
  }
  void wake(const std::string& mac) { handle("123456789", json{{"kind", "wake"}, {"mac", mac}}); }
  // Datagrams that arrived since the last call (loopback delivers during the send itself).
  std::size_t received() {
    std::this_thread::sleep_for(5ms);
    std::size_t count = 0;
    std::array<char, 256> buffer;
    boost::system::error_code ec;
    while (receiver.receive(asio::buffer(buffer), 0, ec) > 0 && !ec) ++count;
    return count;
  }

  asio::ip::udp::socket receiver{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(WakeHelper, RepeatsWithinFifteenSecondsSendNothing) {
  const auto start = now;
  wake("aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(received(), 2u);  // one packet to each of the two ports
  now = start + 10s;
  wake("AA:BB:CC:DD:EE:FF");  // the same key
  EXPECT_EQ(received(), 0u);
  now = start + 14s + 999ms;  // still 14 whole seconds
  wake("aa:BB:cc:DD:ee:FF");
  EXPECT_EQ(received(), 0u);
  wake("AA-BB-CC-DD-EE-FF");  // another key
  EXPECT_EQ(received(), 2u);
  now = start + 16s;
  wake("aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(received(), 2u);

  auto sent = logs.matching(spdlog::level::info, "pacote mágico enviado (ajudante Wake-on-LAN)");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].find("from=123456789 mac=AA:BB:CC:DD:EE:FF"), std::string::npos) << sent[0];
  EXPECT_TRUE(drain().empty());
}

TEST_F(WakeHelper, UnreadableAddressIsLoggedSafely) {
  wake("zz:\n:cc");
  EXPECT_EQ(received(), 0u);
  auto failed = logs.matching(spdlog::level::warn, "falha no Wake-on-LAN: ");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].find('\n'), std::string::npos);
  EXPECT_NE(failed[0].find("mac=ZZ:\\x0a:CC"), std::string::npos) << failed[0];
}

TEST_F(WakeHelper, OldEntriesDoNotPileUp) {
  const auto start = now;
  for (int i = 0; i < 20; ++i) {
    now = start + std::chrono::seconds(20 * i);
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", i);
    wake(mac);
  }
  std::lock_guard lock(manager->wake_helpers().mutex);
  EXPECT_EQ(manager->wake_helpers().last_sent.size(), 1u);
}

}  // namespace
}  // namespace zr::session
