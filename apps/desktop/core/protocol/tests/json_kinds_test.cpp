#include "zr/protocol/json_kinds.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zr::protocol {
namespace {

TEST(JsonKinds, DescribesEachKindOfValue) {
  struct Case {
    const char* json_text;
    const char* kind;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"1", "integer `1`"},
      {"-7", "integer `-7`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {R"("x")", R"(string "x")"},
      {R"("a\"b\\c\n\u0001é")", R"(string "a\"b\\c\n\u0001é")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_json_kind(nlohmann::json::parse(c.json_text)), c.kind) << c.json_text;
  }
  EXPECT_EQ(invalid_type_error(nlohmann::json(nullptr), "a boolean"), "invalid type: null, expected a boolean");
}

}  // namespace
}  // namespace zr::protocol
