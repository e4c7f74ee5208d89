/*
 * Turns a page's message text into a checked request, and builds the JSON texts that go back.
 * Parsing runs in two stages: until a usable id is found a refusal carries none, and afterwards
 * each refusal carries it so that the sender can be answered. The reply side joins ready-made JSON
 * text without parsing it, so callers check values with is_json_text or build them with
 * json_string first.
 */
#include "seam_message.hpp"

#include "zr/protocol/signal/json_text.hpp"
#include "zr/protocol/strict_json.hpp"

namespace zr::framework::detail {
namespace {

// Deep enough for any argument the page sends, shallow enough to bound the work.
constexpr std::size_t kMaxDepth = 64;
// 9007199254740991, the largest integer a JavaScript number can hold without sharing its value
// with a neighbour.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

Failure<PageRequestFault> refuse(std::optional<std::uint64_t> id, std::string why) {
  return fail(PageRequestFault{id, "mensagem inválida: " + why});
}

// Checks the text without building anything.
class Discard : public zr::protocol::JsonEvents {
 public:
  zr::protocol::JsonRefusal scalar(nlohmann::json&&) override { return std::nullopt; }
  zr::protocol::JsonRefusal open_object(std::size_t) override { return std::nullopt; }
  zr::protocol::JsonRefusal open_array(std::size_t) override { return std::nullopt; }
  zr::protocol::JsonRefusal key(std::size_t, std::string&&) override { return std::nullopt; }
  void close() override {}
};

}  // namespace

Result<PageRequest, PageRequestFault> parse_page_request(std::string_view text) {
  const auto no_repeats = [](std::size_t, const nlohmann::json& object,
                             const std::string& name) -> zr::protocol::JsonRefusal {
    if (object.contains(name)) return "membro repetido: " + name;
    return std::nullopt;
  };
  auto parsed = zr::protocol::read_json_value(text, kMaxDepth, no_repeats);
  if (!parsed) return refuse(std::nullopt, parsed.error().text);
  nlohmann::json& message = parsed.value();
  if (!message.is_object()) return refuse(std::nullopt, "não é um objeto");

  std::optional<std::uint64_t> id;
  // A text id such as "7", a negative one or one above the limit leaves id empty, the same as a
  // missing id.
  if (auto it = message.find("id"); it != message.end() && it->is_number_unsigned() &&
                                    it->get<std::uint64_t>() <= kMaxSafeInteger) {
    id = it->get<std::uint64_t>();
  }
  if (!id) return refuse(std::nullopt, "id ausente ou inválido");

  // Checked after the id, so that a misspelt member is reported to the page instead of merely
  // being logged.
  for (const auto& [name, value] : message.items()) {
    if (name != "id" && name != "cmd" && name != "args") return refuse(id, "membro desconhecido: " + name);
  }
  PageRequest request;
  request.id = *id;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refuse(id, "cmd deve ser um texto");
  request.cmd = cmd->get<std::string>();
  if (auto args = message.find("args"); args != message.end()) {
    if (!args->is_object()) return refuse(id, "args deve ser um objeto");
    request.args = std::move(*args);
  }
  return request;
}

std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json) {
  // For id 7, ok true and the value null this gives {"id":7,"ok":true,"value":null}. The value
  // goes in unescaped, so plain text must pass through json_string first.
  std::string text = "{\"id\":" + std::to_string(id);
  text += ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":";
  text += value_json;
  text += '}';
  return text;
}

bool is_json_text(std::string_view text) {
  Discard discard;
  return zr::protocol::read_json(text, discard, zr::protocol::kUnlimitedJsonDepth).ok();
}

std::string json_string(std::string_view text) {
  std::string out;
  zr::protocol::write_json_string(out, text);
  return out;
}

}  // namespace zr::framework::detail
