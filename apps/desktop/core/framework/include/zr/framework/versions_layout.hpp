#pragma once
// The versions folder of an installation that the updater keeps:
//
//   <data>/versions/<version>/...      one unpacked release each (bin/zavel-remote, ...)
//   <data>/versions/current            a link to the version that starts
//
// An install only switches `current`, so whatever starts the program later (the start at
// log-in) must name the program through that link, not through the folder of one version.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zr::framework {

inline constexpr std::string_view kVersionsFolder = "versions";
inline constexpr std::string_view kCurrentLink = "current";

struct VersionedProgram {
  std::filesystem::path versions_dir;  // canonical
  std::string version;                 // the folder the program is in
  std::filesystem::path inside;        // its path inside that folder, e.g. bin/zavel-remote
};

// Where `program` (resolved, links and all) sits inside <data_dir>/versions/<version>/, or
// nothing when it sits anywhere else, or in a work folder of the updater (a name with a
// leading dot).
std::optional<VersionedProgram> versioned_program(const std::filesystem::path& data_dir,
                                                  const std::filesystem::path& program);

// The program a later start should run: inside the versions folder, the same program through
// `current` (when the link leads to it); anywhere else `program` as given.
std::filesystem::path launch_program(const std::filesystem::path& data_dir, const std::filesystem::path& program);

}  // namespace zr::framework
