#include "zr/protocol/signal/server_msg.hpp"

#include <array>
#include <limits>

#include "zr/protocol/json_kinds.hpp"
#include "zr/protocol/signal/json_text.hpp"
#include "zr/protocol/signal/strict_json.hpp"

namespace zr::protocol {
namespace {

using json = nlohmann::json;

struct CodeName {
  ServerErrorCode code;
  std::string_view value;
  std::string_view log_name;
};
constexpr std::array<CodeName, 5> kCodes{{
    {ServerErrorCode::NotRegistered, "not_registered", "NotRegistered"},
    {ServerErrorCode::PeerOffline, "peer_offline", "PeerOffline"},
    {ServerErrorCode::BadMessage, "bad_message", "BadMessage"},
    {ServerErrorCode::IdMismatch, "id_mismatch", "IdMismatch"},
    {ServerErrorCode::Unsupported, "unsupported", "Unsupported"},
}};

constexpr std::string_view kTags = "`registered`, `lookup_result`, `signal`, `wake_result`, `error`, `pong`";

using Fail = Failure<std::string>;
Fail bad(std::string text) { return {std::move(text)}; }

Fail missing(std::string_view field) { return bad("missing field `" + std::string(field) + "`"); }

// The members of one message object, "t" excluded; each field is looked up by exact name and the
// rest are ignored. Duplicates were already refused by the strict reader.
class Fields {
 public:
  explicit Fields(const json& object) : object_(object) {}

  const json* find(std::string_view name) const {
    auto it = object_.find(name);
    return it == object_.end() ? nullptr : &*it;
  }

  Result<std::string, std::string> text(std::string_view name) const {
    const json* v = find(name);
    if (!v) return missing(name);
    if (!v->is_string()) return bad(invalid_type_error(*v, "a string"));
    return v->get<std::string>();
  }

  // Absent or null: none.
  Result<std::optional<std::string>, std::string> optional_text(std::string_view name) const {
    const json* v = find(name);
    if (!v || v->is_null()) return std::optional<std::string>{};
    if (!v->is_string()) return bad(invalid_type_error(*v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
  }

  Result<bool, std::string> boolean(std::string_view name) const {
    const json* v = find(name);
    if (!v) return missing(name);
    if (!v->is_boolean()) return bad(invalid_type_error(*v, "a boolean"));
    return v->get<bool>();
  }

  Result<std::uint32_t, std::string> u32(std::string_view name) const {
    const json* v = find(name);
    if (!v) return missing(name);
    // Only integer literals: 3.0 and 3e0 are floats, negative numbers are number_integer.
    if (v->is_number_unsigned()) {
      const auto n = v->get<std::uint64_t>();
      if (n > std::numeric_limits<std::uint32_t>::max()) {
        return bad("invalid value: integer `" + std::to_string(n) + "`, expected u32");
      }
      return static_cast<std::uint32_t>(n);
    }
    if (v->is_number_integer()) {
      const auto n = v->get<std::int64_t>();
      if (n == 0) return std::uint32_t{0};  // "-0"
      return bad("invalid value: integer `" + std::to_string(n) + "`, expected u32");
    }
    return bad(invalid_type_error(*v, "u32"));
  }

 private:
  const json& object_;
};

#define ZR_TRY(var, expr)                   \
  auto var##_result = (expr);               \
  if (!var##_result) return bad(std::string(var##_result.error())); \
  auto var = std::move(var##_result).value()

Result<ServerMsg, std::string> read_registered(const Fields& f) {
  ZR_TRY(device_id, f.text("device_id"));
  const json* relay = f.find("relay");
  if (!relay) return missing("relay");
  if (!relay->is_object()) return bad(invalid_type_error(*relay, "struct RelayInfo"));
  Fields relay_fields(*relay);
  ZR_TRY(addr, relay_fields.text("addr"));
  return ServerMsg(server::Registered{std::move(device_id), RelayInfo{std::move(addr)}});
}

Result<ServerMsg, std::string> read_lookup_result(const Fields& f) {
  ZR_TRY(device_id, f.text("device_id"));
  ZR_TRY(online, f.boolean("online"));
  ZR_TRY(alias, f.optional_text("alias"));
  ZR_TRY(public_key, f.optional_text("public_key"));
  return ServerMsg(server::LookupResult{std::move(device_id), online, std::move(alias), std::move(public_key)});
}

Result<ServerMsg, std::string> read_signal(const Fields& f) {
  ZR_TRY(from, f.text("from"));
  const json* payload = f.find("payload");
  if (!payload) return missing("payload");
  return ServerMsg(server::Signal{std::move(from), *payload});
}

Result<ServerMsg, std::string> read_wake_result(const Fields& f) {
  ZR_TRY(device_id, f.text("device_id"));
  ZR_TRY(helpers, f.u32("helpers"));
  return ServerMsg(server::WakeResult{std::move(device_id), helpers});
}

Result<ServerMsg, std::string> read_error(const Fields& f) {
  const json* code = f.find("code");
  if (!code) return missing("code");
  if (!code->is_string()) return bad(invalid_type_error(*code, "enum ServerErrorCode"));
  const auto parsed = server_error_code_from_value(code->get_ref<const std::string&>());
  if (!parsed) {
    std::string text = "unknown variant ";
    write_json_string(text, code->get_ref<const std::string&>());
    return bad(text + ", expected one of `not_registered`, `peer_offline`, `bad_message`, `id_mismatch`, `unsupported`");
  }
  ZR_TRY(message, f.text("message"));
  return ServerMsg(server::Error{*parsed, std::move(message)});
}

#undef ZR_TRY

}  // namespace

std::string_view server_error_code_to_value(ServerErrorCode code) {
  for (const auto& c : kCodes) {
    if (c.code == code) return c.value;
  }
  return "bad_message";
}

std::string_view server_error_code_log_name(ServerErrorCode code) {
  for (const auto& c : kCodes) {
    if (c.code == code) return c.log_name;
  }
  return "BadMessage";
}

std::optional<ServerErrorCode> server_error_code_from_value(std::string_view text) {
  for (const auto& c : kCodes) {
    if (c.value == text) return c.code;
  }
  return std::nullopt;
}

Result<ServerMsg, std::string> server_msg_from_json(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return bad(std::string(parsed.error()));
  const json& object = *parsed;
  if (!object.is_object()) return bad(invalid_type_error(object, "internally tagged enum ServerMsg"));
  auto tag_it = object.find("t");
  if (tag_it == object.end()) return bad(std::string("missing field `t`"));
  if (!tag_it->is_string()) return bad(invalid_type_error(*tag_it, "a string"));
  const auto& tag = tag_it->get_ref<const std::string&>();
  const Fields fields(object);
  if (tag == "registered") return read_registered(fields);
  if (tag == "lookup_result") return read_lookup_result(fields);
  if (tag == "signal") return read_signal(fields);
  if (tag == "wake_result") return read_wake_result(fields);
  if (tag == "error") return read_error(fields);
  if (tag == "pong") return ServerMsg(server::Pong{});
  std::string error = "unknown variant ";
  write_json_string(error, tag);
  return bad(error + ", expected one of " + std::string(kTags));
}

}  // namespace zr::protocol
