/*
 * Checks the text that seam_script() builds from a window label and a transport expression: one
 * function scope that declares the label, then the transport, then the seam core source. The tests
 * compare strings only, so no JavaScript runs. label_literal() cuts the label's literal out of a
 * finished script, so that it can be checked both as written and as decoded by a JSON parser.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zr/framework/detail/backend.hpp"
#include "zr/framework/detail/seam_sources.hpp"

namespace zr::framework::detail {
namespace {

constexpr std::string_view kTransport = "{ request: (t) => Promise.resolve(t), onMessage: () => {} }";

// The text between `const zrLabel = ` and the `;` that ends that line.
std::string label_literal(const std::string& script) {
  const std::string start = "const zrLabel = ";
  const std::size_t at = script.find(start);
  if (at == std::string::npos) return {};
  const std::size_t end = script.find(";\n", at);
  return script.substr(at + start.size(), end - at - start.size());
}

TEST(SeamScript, PutsLabelTransportAndCoreInOneScope) {
  const std::string script = seam_script("main", kTransport);
  // A missing source becomes an empty text and stops at the assertion below; searching for an
  // empty text would succeed at position 0 and prove nothing.
  const std::string_view core = seam_source("seam_core.js").value_or("");
  ASSERT_FALSE(core.empty());
  EXPECT_TRUE(script.starts_with("(function () {\n"));
  EXPECT_TRUE(script.ends_with("})();\n"));
  EXPECT_EQ(label_literal(script), "\"main\"");
  const std::size_t transport = script.find(std::string("const zrTransport = (\n") + std::string(kTransport) + "\n);\n");
  const std::size_t body = script.find(core);
  ASSERT_NE(transport, std::string::npos);
  ASSERT_NE(body, std::string::npos);
  EXPECT_LT(script.find("const zrLabel"), transport);
  EXPECT_LT(transport, body);
}

TEST(SeamScript, AClosingSemicolonOrLineCommentOfTheTransportCannotBreakIt) {
  const std::string script = seam_script("main", "({ a: 1 }) // the transport;\n;\n ");
  // Trailing semicolons and blanks are cut, even the semicolon inside the comment. The line break
  // before ");" ends the comment, which would otherwise swallow the closing parenthesis.
  EXPECT_NE(script.find("const zrTransport = (\n({ a: 1 }) // the transport\n);\n"), std::string::npos);
}

TEST(SeamScript, NoLabelCanLeaveItsString) {
  struct Case {
    std::string label;
    std::string literal;  // as written into the script
    std::string reads;    // what the page reads (invalid UTF-8 becomes U+FFFD)
  };
  const Case cases[] = {
      {"session-1a2b", "\"session-1a2b\"", "session-1a2b"},
      {"", "\"\"", ""},
      {"a\"b", "\"a\\u0022b\"", "a\"b"},
      {"a\\b", "\"a\\u005cb\"", "a\\b"},
      {"</script><script>alert(1)</script>", "\"\\u003c\\u002fscript\\u003e\\u003cscript\\u003ealert\\u00281\\u0029\\u003c\\u002fscript\\u003e\"",
       "</script><script>alert(1)</script>"},
      {"x\xE2\x80\xA8y\xE2\x80\xA9z", "\"x\\u2028y\\u2029z\"", "x\xE2\x80\xA8y\xE2\x80\xA9z"},
      {"line\nbreak\r", "\"line\\u000abreak\\u000d\"", "line\nbreak\r"},
      {"'; alert(1); '", "\"\\u0027\\u003b alert\\u00281\\u0029\\u003b \\u0027\"", "'; alert(1); '"},
      {"ação", "\"a\\u00e7\\u00e3o\"", "ação"},
      {"\xF0\x9F\x98\x80", "\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"bad\xFF\xC3", "\"bad\\ufffd\\ufffd\"", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0x", 5), "\"nul\\u0000x\"", std::string("nul\0x", 5)},
  };
  for (const Case& c : cases) {
    const std::string script = seam_script(c.label, kTransport);
    const std::string literal = label_literal(script);
    EXPECT_EQ(literal, c.literal);
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), c.reads);
    // Nothing of the label reaches the script unescaped beyond letters, digits and " -_."
    EXPECT_EQ(literal.find_first_of("<>'\n\r;()/"), std::string::npos) << literal;
    EXPECT_EQ(literal.find("\xE2\x80\xA8"), std::string::npos);
  }
}

}  // namespace
}  // namespace zr::framework::detail
