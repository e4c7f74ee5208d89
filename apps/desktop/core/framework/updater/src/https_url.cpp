/*
 * Splits an HTTPS address into host, port and request target, and builds the Host header back from
 * those parts. The parser cuts off the scheme, then separates authority from target, then checks
 * each part against a narrow set of characters, so a parsed address holds no blanks or control
 * bytes.
 */
#include "zr/framework/updater/https_url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace zr::framework::updater {
namespace {

// Bounds the piece of a long address that is repeated in an error text.
std::string shown(std::string_view url) { return std::string(url.substr(0, 200)); }

bool is_host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Visible ASCII only: no blanks or control bytes can reach the request line.
bool is_target_char(char c) { return c > 0x20 && c < 0x7f && c != '#'; }

// 16 bytes hold an IPv6 address, the longer of the two; only the verdict of inet_pton is used.
bool is_ip(const std::string& host, bool v6) {
  unsigned char buffer[16];
  return inet_pton(v6 ? AF_INET6 : AF_INET, host.c_str(), buffer) == 1;
}

}  // namespace

// The parser stores an IPv6 host without its brackets, and a colon occurs in no other host it
// accepts. Host ::1 with port 8443 gives [::1]:8443; port 443 is left out.
std::string HttpsUrl::host_header() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != 443) out += ":" + std::to_string(port);
  return out;
}

Result<HttpsUrl> parse_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), url.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return fail("apenas endereços HTTPS são aceitos: " + shown(url));
  }
  const auto invalid = [&] { return fail("endereço inválido: " + shown(url)); };
  std::string_view rest = url.substr(kScheme.size());
  // npos is the largest value, so min picks whichever mark exists. In example.com?x=1 the cut is
  // at 11, and the target ?x=1 later becomes /?x=1.
  const std::size_t end = std::min(rest.find('/'), rest.find('?'));
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? std::string_view{} : rest.substr(end);

  HttpsUrl out;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    out.host = std::string(authority.substr(1, close - 1));
    if (!is_ip(out.host, true)) return invalid();
    out.host_is_ip = true;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid();
      port_text = after.substr(1);
      if (port_text.empty()) return invalid();
    }
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return invalid();
    }
    // User info or a fragment straight after the host fails here too, since '@' and '#' are not
    // host characters.
    if (out.host.empty() || !std::all_of(out.host.begin(), out.host.end(), is_host_char)) return invalid();
    out.host_is_ip = is_ip(out.host, false);
  }
  if (!port_text.empty()) {
    // Five digits at most keep stoul from overflowing or throwing; 65536 still gets through and is
    // refused by the range check.
    if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return invalid();
    }
    const unsigned long port = std::stoul(std::string(port_text));
    if (port == 0 || port > 65535) return invalid();
    out.port = static_cast<std::uint16_t>(port);
  }
  if (!std::all_of(target.begin(), target.end(), is_target_char)) return invalid();
  if (target.empty()) {
    out.target = "/";
  } else if (target.front() == '?') {
    out.target = "/" + std::string(target);
  } else {
    out.target = std::string(target);
  }
  return out;
}

}  // namespace zr::framework::updater
