#include "zr/framework/command.hpp"

#include "framework_log.hpp"
#include "seam_message.hpp"

namespace zr::framework {

Responder::~Responder() {
  if (!answered_.load()) answer(false, detail::json_string("o comando terminou sem resposta"));
}

void Responder::resolve(std::string result_json) { answer(true, std::move(result_json)); }

void Responder::reject(std::string error_json) { answer(false, std::move(error_json)); }

void Responder::reject_text(std::string_view message) { answer(false, detail::json_string(message)); }

void Responder::answer(bool ok, std::string json_text) {
  if (answered_.exchange(true)) {
    detail::framework_log()->warn("resposta repetida a um comando ignorada");
    return;
  }
  // Only the first answer gets here, so the function is ours alone from now on.
  auto deliver = std::move(deliver_);
  if (deliver) deliver(ok, std::move(json_text));
}

}  // namespace zr::framework
