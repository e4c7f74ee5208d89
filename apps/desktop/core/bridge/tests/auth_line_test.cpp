#include "../src/auth_line.hpp"

#include <gtest/gtest.h>


namespace zr::bridge {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

TEST(AuthLine, AcceptsOrRefusesEachLine) {
  struct Case {
    std::string line;
    std::string session_or_error;
    bool ok;
  };
  const std::string token(kToken);
  const std::vector<Case> cases = {
      {"auth " + token + " s1", "s1", true},
      {"auth " + token + " s1 extra words", "s1", true},  // words after the third are ignored
      {"auth " + token + " ", "", true},                  // an empty third word is still a word
      {"auth " + token + "  s1", "", true},               // two spaces: the session ID word is empty
      {"auth  " + token + " s1", "token inválido", false},  // the second word is empty
      {"auth " + token, "sem session_id", false},
      {"auth " + token.substr(0, 31) + " s1", "token inválido", false},
      {"auth " + token + "0 s1", "token inválido", false},
      {"auth " + std::string(32, 'f') + " s1", "token inválido", false},
      {"Auth " + token + " s1", "token inválido", false},
      {"auth", "token inválido", false},
      {"", "token inválido", false},
      {token + " s1", "token inválido", false},
  };
  for (const auto& c : cases) {
    auto result = check_auth_line(c.line, kToken);
    ASSERT_EQ(result.ok(), c.ok) << c.line;
    EXPECT_EQ(c.ok ? *result : result.error(), c.session_or_error) << c.line;
  }
}

TEST(AuthLine, TextsOfTheRefusals) {
  EXPECT_EQ(unknown_session_text("abc"), "sessão abc desconhecida");
}

}  // namespace
}  // namespace zr::bridge
