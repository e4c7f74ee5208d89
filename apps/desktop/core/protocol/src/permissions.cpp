#include "zr/protocol/permissions.hpp"

#include <nlohmann/json.hpp>

#include "zr/protocol/json_kinds.hpp"

namespace zr::protocol {
namespace {

struct Field {
  std::string_view name;
  bool Permissions::*flag;
};

// Declaration order: the array form, the binary form and field indices all follow it.
constexpr std::array<Field, kPermissionsFieldCount> kFields{{
    {"view", &Permissions::view},
    {"control_input", &Permissions::control_input},
    {"clipboard_text", &Permissions::clipboard_text},
    {"clipboard_files", &Permissions::clipboard_files},
    {"audio", &Permissions::audio},
    {"file_manager", &Permissions::file_manager},
    {"restart", &Permissions::restart},
    {"lock_local_input", &Permissions::lock_local_input},
    {"privacy_mode", &Permissions::privacy_mode},
    {"system_info", &Permissions::system_info},
    {"record", &Permissions::record},
}};

// A JSON reader's error: a plain text (fail(std::string) would make a zr::Error).
Failure<std::string> text_error(std::string text) { return {std::move(text)}; }

Failure<std::string> not_boolean(const nlohmann::json& value) {
  return text_error(invalid_type_error(value, "a boolean"));
}

}  // namespace

std::optional<std::size_t> permissions_field_match(std::string_view key) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].name == key) return i;
  }
  return std::nullopt;
}

nlohmann::json permissions_to_value(const Permissions& permissions) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& field : kFields) object[std::string(field.name)] = permissions.*field.flag;
  return object;
}

void permissions_value_entry(nlohmann::json& map, std::string_view key, const Permissions& permissions) {
  map[std::string(key)] = permissions_to_value(permissions);
}

Result<void, std::string> PermissionsMapReader::member(std::string_view key, const nlohmann::json& value) {
  const auto index = permissions_field_match(key);
  if (!index) return {};  // unknown keys are skipped with whatever value they carry
  if (!value.is_boolean()) return not_boolean(value);
  auto& flag = flags_[*index];
  if (flag) return text_error("duplicate field `" + std::string(kFields[*index].name) + "`");
  flag = value.get<bool>();
  return {};
}

Permissions PermissionsMapReader::finish() const {
  Permissions out;  // starts at the defaults
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (flags_[i]) out.*kFields[i].flag = *flags_[i];
  }
  return out;
}

Result<Permissions, std::string> permissions_from_value_map(const nlohmann::json& object) {
  if (!object.is_object()) return text_error(invalid_type_error(object, "struct Permissions"));
  PermissionsMapReader reader;
  for (const auto& [key, value] : object.items()) {
    auto accepted = reader.member(key, value);
    if (!accepted.ok()) return text_error(accepted.error());
  }
  return reader.finish();
}

Result<Permissions, std::string> permissions_from_value_seq(const nlohmann::json& array) {
  if (!array.is_array()) return text_error(invalid_type_error(array, "struct Permissions"));
  Permissions out;
  const std::size_t given = std::min(array.size(), kFields.size());
  // Elements are checked in order before the length, as a sequential reader meets them.
  for (std::size_t i = 0; i < given; ++i) {
    const auto& element = array[i];
    if (!element.is_boolean()) return not_boolean(element);
    out.*kFields[i].flag = element.get<bool>();
  }
  if (array.size() > kFields.size()) {
    return text_error("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  }
  return out;
}

Result<Permissions, std::string> permissions_from_value(const nlohmann::json& value) {
  if (value.is_object()) return permissions_from_value_map(value);
  if (value.is_array()) return permissions_from_value_seq(value);
  return text_error(invalid_type_error(value, "struct Permissions"));
}

void permissions_write_compact(const Permissions& permissions, CompactWriter& out) {
  for (const auto& field : kFields) out.boolean(permissions.*field.flag);
}

Result<Permissions, DecodeError> permissions_from_compact(CompactReader& in) {
  Permissions out;
  for (const auto& field : kFields) {
    auto flag = in.boolean();
    if (!flag.ok()) return fail(flag.error());
    out.*field.flag = flag.value();
  }
  return out;
}

}  // namespace zr::protocol
