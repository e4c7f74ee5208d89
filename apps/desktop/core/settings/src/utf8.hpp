#pragma once
#include <cstddef>
#include <string_view>

namespace zr::settings::detail {

bool is_valid_utf8(std::string_view text);
// Unicode characters of a valid UTF-8 text (bytes that start a character).
std::size_t count_characters(std::string_view text);

}  // namespace zr::settings::detail
