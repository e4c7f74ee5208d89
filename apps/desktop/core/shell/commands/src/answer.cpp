#include "zr/shell/commands/answer.hpp"

#include "zr/protocol/signal/json_text.hpp"

namespace zr::shell {

Answer answer_text(std::string_view text) {
  std::string out;
  protocol::write_json_string(out, text);
  return out;
}

std::string error_json(std::string_view text) {
  std::string out;
  protocol::write_json_string(out, text);
  return out;
}

}  // namespace zr::shell
