#pragma once
// Installing a verified release on Linux. The program lives in a versions folder of the user's
// data area:
//
//   <data>/versions/<version>/...      one unpacked release each (bin/zavel-remote, ...)
//   <data>/versions/current            a link to the version that starts
//
// An install unpacks the archive into a fresh folder beside the others (only plain files,
// folders and links that stay inside it), moves it to its version's name and switches
// `current` in one rename. A program that does not run from such a folder is not touched.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::framework::updater {

class DownloadedFile;

struct UnpackLimits {
  std::uint64_t max_bytes = 2ull * 1024 * 1024 * 1024;  // all files together, unpacked
  std::size_t max_entries = 20000;
};

struct InstallLayout {
  std::filesystem::path versions_dir;  // canonical
  std::string running_version;         // the folder the program runs from
  std::filesystem::path program;       // the program inside a version folder, e.g. bin/zavel-remote
};

inline constexpr std::string_view kNotInstalledByUpdater =
    "esta cópia do programa não foi instalada pelo atualizador e não pode ser atualizada por ele; "
    "atualize-a pelo meio em que foi instalada";

// Where the running program sits in the versions folder of `data_dir`, or the refusal above
// (with the folders as its cause) when it runs from anywhere else.
Result<InstallLayout> locate_install(const std::filesystem::path& data_dir, const std::filesystem::path& running_program);

// Unpacks the tar.gz behind `archive_fd` (read from its start) into `target`, which must not
// exist yet. Refuses absolute paths, "..", links that leave the folder, hard links and special
// files; strips set-id and write-for-others bits. On failure `target` is removed again.
Status unpack_archive(int archive_fd, const std::filesystem::path& target, const UnpackLimits& limits);

// Unpacks the release as `version` and points `current` at it. The result is the new program.
Result<std::filesystem::path> install_release(const InstallLayout& layout, std::string_view version,
                                              const DownloadedFile& archive, const UnpackLimits& limits);

}  // namespace zr::framework::updater
