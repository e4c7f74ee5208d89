#include "auth_line.hpp"

#include <openssl/crypto.h>

#include <vector>

namespace zr::bridge {
namespace {

std::vector<std::string_view> split_at_spaces(std::string_view line, std::size_t max_words) {
  std::vector<std::string_view> words;
  while (words.size() < max_words) {
    const auto space = line.find(' ');
    words.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return words;
}

// Constant time in the contents; the length of a token is no secret (always 32).
bool same_token(std::string_view given, std::string_view token) {
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

Failure<std::string> refuse(std::string_view text) { return {std::string(text)}; }

}  // namespace

Result<std::string, std::string> check_auth_line(std::string_view line, std::string_view token) {
  const auto words = split_at_spaces(line, 3);
  if (words[0] != "auth" || words.size() < 2 || !same_token(words[1], token)) return refuse(kBadToken);
  if (words.size() < 3) return refuse(kNoSessionId);
  return std::string(words[2]);
}

std::string unknown_session_text(std::string_view session_id) {
  std::string text = "sessão ";
  text += session_id;
  text += " desconhecida";
  return text;
}

}  // namespace zr::bridge
