#pragma once
// The JSON layer of the page-input reader: the shared strict reader (one value, white space
// around it only, no byte-order mark, no raw NUL byte) with at most 127 levels of nesting, and
// the duplicate rules of the tagged form. The outermost
// object may hold only one member; in the object one level below it a repeated key is recorded
// (a repeated field name fails later, a repeated unknown key is harmless); deeper objects keep the
// last of repeated keys, as any JSON reader may.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::protocol::page_detail {

inline constexpr std::size_t kMaxPageJsonDepth = 127;

struct PageJson {
  nlohmann::json value;
  std::set<std::string> repeated_field_keys;  // keys seen twice in the object at level 2
};

Result<PageJson, std::string> read_page_json(std::string_view text);

}  // namespace zr::protocol::page_detail
