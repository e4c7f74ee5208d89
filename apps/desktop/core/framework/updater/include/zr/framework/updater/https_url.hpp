#pragma once
// The addresses the updater fetches: "https://host[:port][/path][?query]" only. A host is a
// DNS name, an IPv4 address or a bracketed IPv6 address; no user information, no fragment.
#include <cstdint>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::updater {

struct HttpsUrl {
  std::string host;         // without brackets
  std::uint16_t port = 443;
  std::string target = "/";  // path and query, as sent in the request line
  bool host_is_ip = false;

  // The Host header's value: the host (bracketed for IPv6), ":port" unless 443.
  std::string host_header() const;
  bool operator==(const HttpsUrl&) const = default;
};

// Fails with "apenas endereços HTTPS são aceitos: <url>" for any other scheme, and with
// "endereço inválido: <url>" for a malformed one.
Result<HttpsUrl> parse_https_url(std::string_view url);

}  // namespace zr::framework::updater
