#include "zr/framework/versions_layout.hpp"

#include <iterator>
#include <system_error>

namespace zr::framework {

namespace fs = std::filesystem;

std::optional<VersionedProgram> versioned_program(const fs::path& data_dir, const fs::path& program) {
  std::error_code ec;
  const fs::path root = fs::canonical(data_dir / kVersionsFolder, ec);
  if (ec) return std::nullopt;
  const fs::path resolved = fs::canonical(program, ec);
  if (ec) return std::nullopt;
  // resolved = root / <version> / <path inside the version>
  const fs::path relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == ".." || std::distance(relative.begin(), relative.end()) < 2) {
    return std::nullopt;
  }
  VersionedProgram found;
  found.versions_dir = root;
  found.version = relative.begin()->string();
  if (found.version == kCurrentLink || found.version.starts_with(".")) return std::nullopt;
  found.inside = relative.lexically_relative(found.version);
  return found;
}

fs::path launch_program(const fs::path& data_dir, const fs::path& program) {
  auto versioned = versioned_program(data_dir, program);
  if (!versioned) return program;
  const fs::path through_current = versioned->versions_dir / kCurrentLink / versioned->inside;
  std::error_code ec;
  if (!fs::is_regular_file(through_current, ec)) return program;
  return through_current;
}

}  // namespace zr::framework
