#include "zr/protocol/signal/signal_payload.hpp"

#include "zr/protocol/json_kinds.hpp"
#include "zr/protocol/signal/json_text.hpp"

namespace zr::protocol {
namespace {

using json = nlohmann::json;
using Fail = Failure<std::string>;
Fail bad(std::string text) { return {std::move(text)}; }

Fail missing(std::string_view field) { return bad("missing field `" + std::string(field) + "`"); }

struct ToValue {
  json operator()(payload::SessionRequest&& p) const {
    return json{{"kind", "session_request"},
                {"session_id", std::move(p.session_id)},
                {"requester_alias", p.requester_alias ? json(std::move(*p.requester_alias)) : json(nullptr)},
                {"public_key", std::move(p.public_key)},
                {"use_password", p.use_password}};
  }
  json operator()(payload::SessionAccept&& p) const {
    return json{{"kind", "session_accept"},
                {"session_id", std::move(p.session_id)},
                {"permissions", permissions_to_value(p.permissions)},
                {"relay", std::move(p.relay)}};
  }
  json operator()(payload::SessionReject&& p) const {
    return json{{"kind", "session_reject"}, {"session_id", std::move(p.session_id)}, {"reason", std::move(p.reason)}};
  }
  json operator()(payload::SessionEnd&& p) const {
    return json{{"kind", "session_end"}, {"session_id", std::move(p.session_id)}};
  }
  json operator()(payload::Wake&& p) const { return json{{"kind", "wake"}, {"mac", std::move(p.mac)}}; }
};

Result<std::string, std::string> text_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end()) return missing(name);
  if (!it->is_string()) return bad(invalid_type_error(*it, "a string"));
  return it->get<std::string>();
}

#define ZR_TRY(var, expr)                                              \
  auto var##_result = (expr);                                          \
  if (!var##_result) return bad(std::string(var##_result.error()));   \
  auto var = std::move(var##_result).value()

Result<SignalPayload, std::string> read_request(const json& o) {
  ZR_TRY(session_id, text_field(o, "session_id"));
  std::optional<std::string> alias;
  if (auto it = o.find("requester_alias"); it != o.end() && !it->is_null()) {
    if (!it->is_string()) return bad(invalid_type_error(*it, "a string"));
    alias = it->get<std::string>();
  }
  ZR_TRY(public_key, text_field(o, "public_key"));
  auto pw = o.find("use_password");
  if (pw == o.end()) return missing("use_password");
  if (!pw->is_boolean()) return bad(invalid_type_error(*pw, "a boolean"));
  return SignalPayload(payload::SessionRequest{std::move(session_id), std::move(alias), std::move(public_key), pw->get<bool>()});
}

Result<SignalPayload, std::string> read_accept(const json& o) {
  ZR_TRY(session_id, text_field(o, "session_id"));
  auto perms = o.find("permissions");
  if (perms == o.end()) return missing("permissions");
  auto permissions = permissions_from_content(*perms);
  if (!permissions) return bad(std::string(permissions.error()));
  ZR_TRY(relay, text_field(o, "relay"));
  return SignalPayload(payload::SessionAccept{std::move(session_id), *permissions, std::move(relay)});
}

Result<SignalPayload, std::string> read_reject(const json& o) {
  ZR_TRY(session_id, text_field(o, "session_id"));
  ZR_TRY(reason, text_field(o, "reason"));
  return SignalPayload(payload::SessionReject{std::move(session_id), std::move(reason)});
}

Result<SignalPayload, std::string> read_end(const json& o) {
  ZR_TRY(session_id, text_field(o, "session_id"));
  return SignalPayload(payload::SessionEnd{std::move(session_id)});
}

Result<SignalPayload, std::string> read_wake(const json& o) {
  ZR_TRY(mac, text_field(o, "mac"));
  return SignalPayload(payload::Wake{std::move(mac)});
}

#undef ZR_TRY

}  // namespace

json signal_payload_to_value(SignalPayload payload) { return std::visit(ToValue{}, std::move(payload)); }

Result<SignalPayload, std::string> signal_payload_from_value(json value) {
  if (!value.is_object()) return bad(invalid_type_error(value, "internally tagged enum SignalPayload"));
  auto kind_it = value.find("kind");
  if (kind_it == value.end()) return bad(std::string("missing field `kind`"));
  if (!kind_it->is_string()) return bad(invalid_type_error(*kind_it, "a string"));
  const auto& kind = kind_it->get_ref<const std::string&>();
  if (kind == "session_request") return read_request(value);
  if (kind == "session_accept") return read_accept(value);
  if (kind == "session_reject") return read_reject(value);
  if (kind == "session_end") return read_end(value);
  if (kind == "wake") return read_wake(value);
  std::string error = "unknown variant ";
  write_json_string(error, kind);
  return bad(error + ", expected one of `session_request`, `session_accept`, `session_reject`, `session_end`, `wake`");
}

}  // namespace zr::protocol
