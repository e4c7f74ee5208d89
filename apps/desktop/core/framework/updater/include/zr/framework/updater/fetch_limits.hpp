#pragma once
// How long and how much one HTTPS request of the updater may take: a stalled, slow or
// oversized answer ends the request with a clear text instead of holding it up forever.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zr::framework::updater {

struct FetchLimits {
  // Name lookup, TCP connection and TLS handshake together.
  std::chrono::milliseconds connect{std::chrono::seconds(15)};
  // Longest silence while the request is written and the answer is read.
  std::chrono::milliseconds idle{std::chrono::seconds(30)};
  // The whole request, from the lookup to the last byte.
  std::chrono::milliseconds total{std::chrono::seconds(60)};
  std::uint64_t max_body = 1024 * 1024;
};

inline constexpr std::uint64_t kMaxFeedBytes = 1024 * 1024;
inline constexpr std::uint64_t kMaxDownloadBytes = 512ull * 1024 * 1024;

inline FetchLimits feed_limits() { return {}; }
inline FetchLimits download_limits() {
  return {std::chrono::seconds(15), std::chrono::seconds(60), std::chrono::hours(2), kMaxDownloadBytes};
}

// Which certificates the updater trusts: the system's roots (SSL_CERT_FILE and SSL_CERT_DIR
// are honoured) and, for tests against a loopback server only, one extra CA file.
struct TlsTrust {
  std::optional<std::filesystem::path> extra_ca_file;
};

}  // namespace zr::framework::updater
