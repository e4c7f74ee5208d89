#pragma once
// The updater: asks the feed for the newest release, compares it with the running version,
// downloads the artifact for this platform into a private temporary file with progress,
// verifies its signature against the configured public key, and installs it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/base/result.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/framework/app_context.hpp"
#include "zr/framework/updater/fetch_limits.hpp"
#include "zr/framework/updater/install.hpp"
#include "zr/framework/updater/release_date.hpp"

namespace zr::framework::updater {

inline constexpr std::string_view kDownloadStatusFailed = "Download request failed with status: ";

struct UpdaterOptions {
  FetchLimits feed = feed_limits();
  FetchLimits download = download_limits();
  UnpackLimits unpack;
  TlsTrust trust;
};

// A release newer than the running program, with what downloading and installing it needs.
struct PendingUpdate {
  std::string version;  // normalised semantic version
  std::string current;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> date;
  std::string download_url;
  std::string signature;  // Base64 of the signature file
  std::string document;   // the release document as received
  std::string public_key;
  std::string install_mode;
  UpdaterOptions options;
};

// The downloaded artifact: an unnamed 0600 file that only this process holds.
class DownloadedFile {
 public:
  DownloadedFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  DownloadedFile(DownloadedFile&&) noexcept = default;
  int fd() const { return fd_.get(); }
  std::uint64_t size() const { return size_; }

 private:
  UniqueFd fd_;
  std::uint64_t size_;
};

// Called for each piece as it arrives: bytes so far, and the announced length when there is one.
using ProgressFn = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class Updater {
 public:
  // Fails when the settings cannot be used: no feed address, one that is not HTTPS, a public
  // key that does not read, or a current version that is no semantic version.
  static Result<Updater> create(const UpdaterSettings& settings, std::string_view current_version,
                                UpdaterOptions options = {});

  // Each feed address in turn: 204 is "no update" at once, another 2xx carries the release
  // document; an equal or older version is no update either.
  boost::asio::awaitable<Result<std::optional<PendingUpdate>>> check(boost::asio::any_io_executor executor) const;

 private:
  Updater() = default;
  UpdaterSettings settings_;
  std::string current_;
  UpdaterOptions options_;
};

// The artifact into a temporary file in `folder` (which should be on a disk, not in memory).
boost::asio::awaitable<Result<DownloadedFile>> download(boost::asio::any_io_executor executor,
                                                        const PendingUpdate& update, std::filesystem::path folder,
                                                        ProgressFn progress);

// The signature over the downloaded bytes, with the update's public key.
Status verify(const PendingUpdate& update, const DownloadedFile& file);

}  // namespace zr::framework::updater
