#pragma once
// A small, bounded JSON tree for the store readers. The text goes through the shared strict
// reader (iterative, so deep nesting cannot exhaust the stack), and the tree keeps only what a
// reader looks at: members of interest in document order with their duplicates, the first few
// array elements, and no more than a fixed depth. Everything else is still checked for
// well-formed JSON but only its kind is kept. The same tree is built from an nlohmann value, so
// text and value readers share one set of typed rules.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::settings::detail {

enum class JsonKind { Null, Boolean, Negative, Unsigned, Float, String, Array, Object };

struct JsonMember;

struct JsonNode {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  std::int64_t negative = 0;        // Negative: always < 0
  std::uint64_t unsigned_value = 0;  // Unsigned: every integer >= 0
  double floating = 0;
  std::string text;
  std::vector<JsonNode> items;      // kept elements (a prefix of the array)
  std::size_t item_count = 0;       // all elements, kept or not
  std::vector<JsonMember> members;  // kept members, in the source's order, duplicates included
};

struct JsonMember {
  std::string name;
  JsonNode value;
};

inline constexpr std::size_t kAllItems = std::numeric_limits<std::size_t>::max();

// What one reader looks at. A container at depth `depth` or deeper keeps only its kind (the
// root is at depth 0); an object at depth d keeps the members for which keep_member(d, name)
// holds; an array at depth d keeps its first max_items(d) elements and counts the rest.
struct JsonShape {
  std::size_t depth = 1;
  bool (*keep_member)(std::size_t depth, std::string_view name) = nullptr;
  std::size_t (*max_items)(std::size_t depth) = nullptr;
};

// Strict JSON text: one value, white space around it only, no leading byte-order mark, no raw
// NUL byte, any depth. Error texts carry no position.
Result<JsonNode> parse_json_tree(std::string_view text, const JsonShape& shape);

JsonNode tree_from_value(const nlohmann::json& value, const JsonShape& shape);

}  // namespace zr::settings::detail
