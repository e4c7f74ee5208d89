#include "zr/shell/commands/arguments.hpp"

#include "zr/protocol/json_kinds.hpp"
#include "zr/shell/commands/answer.hpp"

namespace zr::shell {
namespace {

std::string missing(const CommandSpec& spec, std::string_view key) {
  return "comando " + std::string(spec.name) + ": falta o argumento \"" + std::string(key) + "\"";
}

std::string invalid(const CommandSpec& spec, std::string_view key, std::string_view why) {
  return "comando " + std::string(spec.name) + ": argumento \"" + std::string(key) + "\" inválido: " + std::string(why);
}

// One value by its kind; the reader's text when it does not fit.
Result<ArgValue, std::string> read_kind(ArgKind kind, const nlohmann::json* value) {
  switch (kind) {
    case ArgKind::text:
      if (value->is_string()) return ArgValue(value->get<std::string>());
      return refuse(protocol::invalid_type_error(*value, "a string"));
    case ArgKind::optional_text:
      if (!value || value->is_null()) return ArgValue(std::optional<std::string>());
      if (value->is_string()) return ArgValue(std::optional<std::string>(value->get<std::string>()));
      return refuse(protocol::invalid_type_error(*value, "a string or null"));
    case ArgKind::boolean:
      if (value->is_boolean()) return ArgValue(value->get<bool>());
      return refuse(protocol::invalid_type_error(*value, "a boolean"));
    case ArgKind::permissions: {
      if (!value->is_object() && !value->is_array()) {
        return refuse(protocol::invalid_type_error(*value, "struct Permissions"));
      }
      auto read = protocol::permissions_from_value(*value);
      if (!read) return refuse(read.error());
      return ArgValue(*read);
    }
    case ArgKind::object:
      if (value->is_object()) return ArgValue(*value);
      return refuse(protocol::invalid_type_error(*value, "a map"));
  }
  return refuse(std::string("unknown kind"));
}

}  // namespace

Result<Arguments, std::string> read_arguments(const CommandSpec& spec, const nlohmann::json& args) {
  std::vector<ArgValue> values;
  values.reserve(spec.args.size());
  for (const ArgSpec& arg : spec.args) {
    const nlohmann::json* value = nullptr;
    if (args.is_object()) {
      if (auto it = args.find(arg.key); it != args.end()) value = &*it;
    }
    if (!value && arg.kind != ArgKind::optional_text) return refuse(missing(spec, arg.key));
    auto read = read_kind(arg.kind, value);
    if (!read) return refuse(invalid(spec, arg.key, read.error()));
    values.push_back(std::move(read).value());
  }
  return Arguments(std::move(values));
}

}  // namespace zr::shell
