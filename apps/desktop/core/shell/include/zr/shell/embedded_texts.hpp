#pragma once
// Texts compiled into the program at build time, by file name: the page's
// content-security-policy.txt.
#include <optional>
#include <string_view>

namespace zr::shell {

std::optional<std::string_view> embedded_text(std::string_view file_name);

}  // namespace zr::shell
