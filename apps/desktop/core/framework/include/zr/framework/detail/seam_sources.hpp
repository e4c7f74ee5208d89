#pragma once
// The scripts of src/seam/ (seam_core.js and each backend's transport_*.js), embedded into the
// program at build time. A backend passes its transport to seam_script:
//   seam_script(label, *seam_source("transport_gtk.js"))
#include <optional>
#include <string_view>

namespace zr::framework::detail {

// The text of the file of that name under src/seam/, or nothing when there is no such file.
std::optional<std::string_view> seam_source(std::string_view file_name);

}  // namespace zr::framework::detail
