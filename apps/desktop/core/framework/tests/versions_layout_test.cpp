/*
 * Runs launch_program() and versioned_program() against a real folder tree with two versions, a
 * staging folder and a `current` link. Each row gives a data folder and a program path, with the
 * path that should be launched and the version the program belongs to, if any.
 */
#include "zr/framework/versions_layout.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "zr/base/testing/temp_dir.hpp"

namespace zr::framework {
namespace {

namespace fs = std::filesystem;

TEST(VersionsLayout, ALaterStartGoesThroughTheCurrentLink) {
  TempDir temp("zr-versions");
  // The temporary folder may itself lie behind a link; resolving it first keeps the expected paths
  // comparable with resolved ones.
  const fs::path data = fs::canonical(temp.path());
  const fs::path versions = data / "versions";
  for (const char* file : {"0.2.2/bin/zr", "0.2.2/bin/only-old", "0.3.0/bin/zr", ".staging-1/bin/zr"}) {
    fs::create_directories((versions / file).parent_path());
    std::ofstream(versions / file) << file;
  }
  // The target is relative to the folder holding the link, so this leads to versions/0.3.0.
  fs::create_directory_symlink("0.3.0", versions / "current");
  std::ofstream(data / "zr") << "elsewhere";
  // A second data folder with versions but no link.
  fs::create_directories(data / "unlinked/versions/0.2.2/bin");
  std::ofstream(data / "unlinked/versions/0.2.2/bin/zr") << "x";

  struct Row {
    fs::path data_dir;
    fs::path program;
    fs::path launched;
    std::optional<std::string> version;  // what versioned_program() says
  };
  // In the first row bin/zr also exists under `current`, so the launch goes through the link,
  // while the reported version stays 0.2.2, that of the path given. A path already through the
  // link reports the version it leads to, 0.3.0.
  const Row rows[] = {
      {data, versions / "0.2.2/bin/zr", versions / "current/bin/zr", "0.2.2"},
      {data, versions / "0.3.0/bin/zr", versions / "current/bin/zr", "0.3.0"},
      {data, versions / "current/bin/zr", versions / "current/bin/zr", "0.3.0"},
      {data, versions / "0.2.2/bin/../bin/zr", versions / "current/bin/zr", "0.2.2"},
      // The version `current` leads to has no such program: nothing better to name.
      {data, versions / "0.2.2/bin/only-old", versions / "0.2.2/bin/only-old", "0.2.2"},
      {data, versions / ".staging-1/bin/zr", versions / ".staging-1/bin/zr", std::nullopt},
      {data, data / "zr", data / "zr", std::nullopt},
      {data, versions / "0.9.9/bin/zr", versions / "0.9.9/bin/zr", std::nullopt},  // not there
      {data, versions / "current", versions / "current", std::nullopt},
      {data / "unlinked", data / "unlinked/versions/0.2.2/bin/zr", data / "unlinked/versions/0.2.2/bin/zr", "0.2.2"},
      {data / "missing", versions / "0.2.2/bin/zr", versions / "0.2.2/bin/zr", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program.string());
    EXPECT_EQ(launch_program(row.data_dir, row.program), row.launched);
    const auto versioned = versioned_program(row.data_dir, row.program);
    // Reduced to an optional string so that "no versioned program" compares equal to the nullopt
    // in the table.
    EXPECT_EQ(versioned ? std::optional<std::string>(versioned->version) : std::nullopt, row.version);
    if (versioned) {
      EXPECT_EQ(versioned->inside.filename(), row.program.filename());
    }
  }
}

}  // namespace
}  // namespace zr::framework
