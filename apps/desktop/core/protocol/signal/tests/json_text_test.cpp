#include "zr/protocol/signal/json_text.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

using json = nlohmann::json;

TEST(JsonText, ValuesKeepSortedKeysAndCompactForm) {
  json value = json::parse(R"({"b":[1,-2,1.5,true,null],"a":{"z":"x","A":false},"\u00e9":0})");
  std::string out;
  write_json_value(out, value);
  EXPECT_EQ(out, "{\"a\":{\"A\":false,\"z\":\"x\"},\"b\":[1,-2,1.5,true,null],\"\xc3\xa9\":0}");
}

}  // namespace
}  // namespace zr::protocol
