#include "seam_channel.hpp"

#include <gtest/gtest.h>

#include "zr/framework/detail/seam_sources.hpp"

namespace zr::framework::gtk {
namespace {

TEST(SeamChannel, DeliveryScriptCarriesTheMessageAsOneStringLiteral) {
  struct Case {
    std::string text;
    const char* literal;
  };
  const Case cases[] = {
      {R"({"event":"x","payload":1})", R"("{\"event\":\"x\",\"payload\":1}")"},
      {"\");alert(1);(\"", R"("\");alert(1);(\"")"},
      {"</script><script>alert(1)</script>", R"("</script><script>alert(1)</script>")"},
      {"a\\b\nc\rd\te", R"("a\\b\nc\rd\te")"},
      {"linha\u2028sep\u2029", R"("linha\u2028sep\u2029")"},  // line separators end a line in old parsers
      {"ação", R"("a\u00e7\u00e3o")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\xff\xfe", R"("\ufffd\ufffd")"},  // bytes that are not UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delivery_script(c.text), std::string("window.__zrDeliver && window.__zrDeliver(") + c.literal + ");")
        << c.literal;
  }
}

TEST(SeamChannel, TransportIsOneExpressionForTheSeam) {
  const std::optional<std::string_view> transport = detail::seam_source("transport_gtk.js");
  ASSERT_TRUE(transport);
  const std::string_view script = *transport;
  // The seam wraps it in parentheses: it must not end in a line comment or a statement.
  EXPECT_EQ(script.substr(script.find_last_not_of(" \n") - 3, 4), "})()");
  EXPECT_NE(script.find("messageHandlers.zr"), std::string_view::npos);
  EXPECT_NE(script.find("__zrDeliver"), std::string_view::npos);
}

}  // namespace
}  // namespace zr::framework::gtk
