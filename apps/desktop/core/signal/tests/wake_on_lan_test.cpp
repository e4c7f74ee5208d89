/*
 * Tests the path from a MAC address text to a magic packet on the wire, and the choice of this
 * machine's own address. Parsing is compared with a packet built separately by expected_packet,
 * while sending is observed through real UDP sockets on loopback, so no other machine is needed.
 */
#include "zr/signal/wake_on_lan.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zr::signal {
namespace {

// Six 0xFF bytes, then the address 16 times: 6 + 16 * 6 = 102 bytes. The last write is r = 15, i =
// 5, at index 6 + 90 + 5 = 101.
MagicPacket expected_packet(const MacAddress& mac) {
  MagicPacket p{};
  for (int i = 0; i < 6; ++i) p[i] = 0xFF;
  for (int r = 0; r < 16; ++r)
    for (int i = 0; i < 6; ++i) p[6 + r * 6 + i] = mac[i];
  return p;
}

TEST(WakeOnLan, ReadableTexts) {
  struct Case { std::string text; MacAddress mac; };
  const MacAddress ab{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
  const MacAddress small{1, 2, 3, 4, 5, 6};
  // Octets are hexadecimal in either case, may carry one plus sign and extra leading zeros
  // ("0000006" is 6), and ':' and '-' may be mixed.
  const Case cases[] = {
      {"01:23:45:67:89:AB", ab},
      {"01-23-45-67-89-ab", ab},
      {"01:23-45:67-89:ab", ab},
      {"1:2:3:4:5:6", small},
      {"001:002:003:004:005:006", small},
      {"+1:2:3:4:5:6", small},
      {"+01:+02:03:04:05:0000006", small},
      {"ff:FF:0:00:fF:1", {0xFF, 0xFF, 0, 0, 0xFF, 1}},
  };
  for (const auto& c : cases) {
    auto packet = magic_packet(c.text);
    ASSERT_TRUE(packet.has_value()) << c.text;
    EXPECT_EQ(packet->size(), 102u);
    EXPECT_EQ(*packet, expected_packet(c.mac)) << c.text;
  }
}

TEST(WakeOnLan, UnreadableTexts) {
  // Spaces are not trimmed, an empty piece or trailing separator is refused, and "100" is 256 in
  // hexadecimal, one more than an octet holds.
  const std::string cases[] = {
      "", "01:23:45:67:89", "01:23:45:67:89:ab:cd", "01::45:67:89:ab", "100:23:45:67:89:ab",
      "0g:23:45:67:89:ab", " 01:23:45:67:89:ab", "01:23:45:67:89:ab ", "+:23:45:67:89:ab",
      "01:23:45:67:89:ab:", "-1:23:45:67:89:ab", "01:23:45:67:89:0x1", "01.23.45.67.89.ab",
      "++1:2:3:4:5:6",
  };
  for (const auto& text : cases) EXPECT_FALSE(magic_packet(text).has_value()) << "'" << text << "'";
}

TEST(WakeOnLan, OctetReaderStopsAtFirstBadPiece) {
  MacOctetReader reader("0a:zz:0b");
  EXPECT_EQ(reader.next(), 0x0a);
  // The bad piece ends the reading for good: the next call gives nothing either, although "0b"
  // would be readable.
  EXPECT_EQ(reader.next(), std::nullopt);
  EXPECT_EQ(reader.next(), std::nullopt);
}

TEST(WakeOnLan, InvalidMacIsReportedWithTheText) {
  auto status = send_magic_packet(" 01:02:03:04:05:06");
  ASSERT_FALSE(status.ok());
  // Two spaces after the colon: one belongs to the message, the other is the input's own, quoted
  // untrimmed.
  EXPECT_EQ(status.error().describe(), "MAC inválido:  01:02:03:04:05:06");
}

// A UDP socket on 127.0.0.1 that receives what the sender sends to it.
struct LoopbackReceiver {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;

  LoopbackReceiver() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the kernel picks a free one, which getsockname then reads
    // back.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // A packet that never comes makes recv fail after 2 s, and receive() returns an empty vector
    // instead of hanging the test.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~LoopbackReceiver() { ::close(fd); }

  std::vector<std::uint8_t> receive() {
    std::vector<std::uint8_t> buffer(2048);
    const auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
  }
};

TEST(WakeOnLan, SendsToBothPortsOfTheDestination) {
  // Both sockets are bound before the send, so the datagrams wait in their queues and no receiving
  // thread is needed.
  LoopbackReceiver first, second;
  ASSERT_TRUE(send_magic_packet("0a:1b:2c:3d:4e:5f", {"127.0.0.1", {first.port, second.port}}).ok());
  const auto expected = expected_packet({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f});
  EXPECT_EQ(first.receive(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
  EXPECT_EQ(second.receive(), std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

TEST(WakeOnLan, OneRefusedSendStillSucceeds) {
  // The kernel refuses UDP datagrams to port 0 at once, which stands in for a refused send.
  LoopbackReceiver second;
  // The refused port comes first, so this also shows that a failed send does not stop the next
  // one.
  ASSERT_TRUE(send_magic_packet("01:02:03:04:05:06", {"127.0.0.1", {0, second.port}}).ok());
  EXPECT_EQ(second.receive().size(), 102u);

  auto both_refused = send_magic_packet("01:02:03:04:05:06", {"127.0.0.1", {0, 0}});
  ASSERT_FALSE(both_refused.ok());
  EXPECT_EQ(both_refused.error().describe(), "não foi possível enviar o pacote mágico");
}

TEST(WakeOnLan, FirstUsableHardwareAddress) {
  using Hw = std::vector<std::uint8_t>;
  struct Case { std::vector<Hw> list; std::optional<std::string> mac; };
  // Entries shorter than six bytes or with six leading zero bytes are passed over, even if a
  // seventh byte is set; longer ones are cut to six.
  const Case cases[] = {
      {{}, std::nullopt},
      {{Hw(6, 0)}, std::nullopt},
      {{Hw(6, 0), Hw{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}}, "0a:1b:2c:3d:4e:5f"},
      {{Hw{1, 2}, Hw{0, 0, 0, 0, 0, 1, 9, 9}}, "00:00:00:00:00:01"},
      {{Hw{0, 0, 0, 0, 0, 0, 7}, Hw{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}}, "ff:ee:dd:cc:bb:aa"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_usable_mac(c.list), c.mac);
}

TEST(WakeOnLan, LocalAddressHasTheTextForm) {
  auto mac = local_mac_address();
  if (!mac) GTEST_SKIP() << "no adapter with a hardware address here";
  // Six two-digit octets and five separators: 12 + 5 = 17.
  ASSERT_EQ(mac->size(), 17u);
  EXPECT_TRUE(parse_mac(*mac).has_value());
  EXPECT_NE(*mac, "00:00:00:00:00:00");
}

}  // namespace
}  // namespace zr::signal
