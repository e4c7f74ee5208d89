#pragma once
// The seam's message format. Page → program: {"id": N, "cmd": name, "args": {...}} (args may be
// left out). Program → page: {"id": N, "ok": true, "value": ...} or {"id": N, "ok": false,
// "error": ...}. Values are JSON texts carried unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::framework::detail {

struct PageRequest {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

struct PageRequestFault {
  std::optional<std::uint64_t> id;  // set when the message names a usable id: it gets a reply
  std::string reason;               // "mensagem inválida: ..."
};

// Strict: one JSON object, no repeated or unknown members, an integer id from 0 to 2^53 - 1,
// a text cmd, an object for args.
Result<PageRequest, PageRequestFault> parse_page_request(std::string_view text);

std::string reply_message(std::uint64_t id, bool ok, std::string_view value_json);

// True when `text` is exactly one JSON value (the strict reader's rules).
bool is_json_text(std::string_view text);
// `text` as a JSON string.
std::string json_string(std::string_view text);

}  // namespace zr::framework::detail
