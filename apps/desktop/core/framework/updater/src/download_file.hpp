#pragma once
// The download's destination: an unnamed file (0600) in a given folder, written piece by piece.
#include <cstdint>
#include <filesystem>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/framework/updater/updater.hpp"

namespace zr::framework::updater::detail {

class TempFile {
 public:
  static Result<TempFile> create(const std::filesystem::path& folder);
  TempFile(TempFile&&) noexcept = default;
  Status append(ByteView piece);
  std::uint64_t size() const { return size_; }
  // The file for reading from its start.
  DownloadedFile finish() { return DownloadedFile(std::move(fd_), size_); }

 private:
  explicit TempFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace zr::framework::updater::detail
