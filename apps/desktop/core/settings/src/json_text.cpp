#include "json_text.hpp"

namespace zr::settings::detail {

using nlohmann::ordered_json;

Result<std::string> write_pretty(const ordered_json& value) {
  try {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::strict);
  } catch (const ordered_json::type_error&) {
    return fail(Error{"não foi possível serializar os dados", "texto com UTF-8 inválido"});
  }
}

std::string write_compact(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string quote_json_string(std::string_view text) {
  return write_compact(ordered_json(std::string(text)));
}

}  // namespace zr::settings::detail
