#include "zr/signal/wake_on_lan.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "zr/base/bytes.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::signal {
namespace {

std::optional<std::uint8_t> parse_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : piece) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    if (value > 255) return std::nullopt;  // leading zeros never push it over
  }
  return static_cast<std::uint8_t>(value);
}

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

std::optional<std::uint8_t> MacOctetReader::next() {
  if (done_) return std::nullopt;
  const auto cut = rest_.find_first_of(":-");
  std::string_view piece = rest_.substr(0, cut);
  if (cut == std::string_view::npos) {
    done_ = true;
    rest_ = {};
  } else {
    rest_.remove_prefix(cut + 1);
  }
  auto value = parse_piece(piece);
  if (!value) done_ = true;
  return value;
}

std::optional<MacAddress> parse_mac(std::string_view text) {
  MacOctetReader reader(text);
  MacAddress mac{};
  for (auto& byte : mac) {
    auto value = reader.next();
    if (!value) return std::nullopt;
    byte = *value;
  }
  if (!reader.at_end()) return std::nullopt;  // a seventh piece
  return mac;
}

std::optional<MagicPacket> magic_packet(std::string_view mac_text) {
  auto mac = parse_mac(mac_text);
  if (!mac) return std::nullopt;
  MagicPacket packet{};
  std::fill_n(packet.begin(), 6, std::uint8_t{0xFF});
  for (std::size_t i = 0; i < 16; ++i) std::copy(mac->begin(), mac->end(), packet.begin() + 6 + i * 6);
  return packet;
}

Status send_magic_packet(std::string_view mac_text, const WakeDestination& destination) {
  auto packet = magic_packet(mac_text);
  if (!packet) return fail("MAC inválido: " + std::string(mac_text));

  UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return fail(system_error_text(errno));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return fail(system_error_text(errno));
  }
  const int on = 1;
  if (::setsockopt(socket.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return fail(system_error_text(errno));
  }

  sockaddr_in target{};
  target.sin_family = AF_INET;
  if (::inet_pton(AF_INET, destination.address.c_str(), &target.sin_addr) != 1) {
    return fail("endereço inválido: " + destination.address);
  }
  bool any_sent = false;
  for (std::uint16_t port : destination.ports) {
    target.sin_port = htons(port);
    const auto sent = ::sendto(socket.get(), packet->data(), packet->size(), 0,
                               reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent == static_cast<ssize_t>(packet->size())) any_sent = true;
  }
  if (!any_sent) return fail("não foi possível enviar o pacote mágico");
  return {};
}

std::string format_mac(const MacAddress& mac) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i) text.push_back(':');
    text.push_back(kHex[mac[i] >> 4]);
    text.push_back(kHex[mac[i] & 0x0F]);
  }
  return text;
}

std::optional<std::string> first_usable_mac(std::span<const std::vector<std::uint8_t>> hardware_addresses) {
  for (const auto& hw : hardware_addresses) {
    if (hw.size() < 6) continue;
    MacAddress mac{};
    std::copy_n(hw.begin(), 6, mac.begin());
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) continue;
    return format_mac(mac);
  }
  return std::nullopt;
}

std::optional<std::string> local_mac_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
  // Linux lists each adapter's hardware address as an AF_PACKET entry, in the kernel's order.
  std::vector<std::vector<std::uint8_t>> hardware;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
    hardware.emplace_back(link->sll_addr, link->sll_addr + length);
  }
  return first_usable_mac(hardware);
}

}  // namespace zr::signal
