#pragma once
// The generated sources' whole text: an asset bundle, or a table of plain texts.
#include <string>
#include <string_view>
#include <vector>

#include "cpp_source.hpp"

namespace zr::asset_gen {

struct SourceFile {
  std::string key;    // "/assets/app.js" in a bundle, "seam_core.js" in a text table
  std::string bytes;
};

// False with a message on standard error when a file cannot be compressed or `entry` names no
// file of the bundle.
bool bundle_source(const std::vector<SourceFile>& files, std::string_view entry,
                   const QualifiedName& function, std::string& out);

std::string texts_source(const std::vector<SourceFile>& files, const QualifiedName& function);

}  // namespace zr::asset_gen
