#include "zr/settings/settings.hpp"

#include <array>
#include <bitset>
#include <variant>

#include "json_fields.hpp"
#include "json_text.hpp"
#include "json_tree.hpp"
#include "store_file.hpp"

namespace zr::settings {
namespace {

using detail::JsonKind;
using detail::JsonNode;

using Member = std::variant<std::string Settings::*, bool Settings::*, std::uint16_t Settings::*,
                            std::uint32_t Settings::*>;

struct Field {
  std::string_view name;
  Member member;
};

// Declaration order: the order of every written form and of the positional form.
constexpr std::size_t kFieldCount = 23;
const std::array<Field, kFieldCount> kFields{{
    {"alias", &Settings::alias},
    {"theme", &Settings::theme},
    {"language", &Settings::language},
    {"server_url", &Settings::server_url},
    {"allow_direct", &Settings::allow_direct},
    {"direct_port", &Settings::direct_port},
    {"interactive_access", &Settings::interactive_access},
    {"unattended_enabled", &Settings::unattended_enabled},
    {"discovery_lan", &Settings::discovery_lan},
    {"auto_disconnect_minutes", &Settings::auto_disconnect_minutes},
    {"quality", &Settings::quality},
    {"view_mode", &Settings::view_mode},
    {"fullscreen_on_start", &Settings::fullscreen_on_start},
    {"show_remote_cursor", &Settings::show_remote_cursor},
    {"perm_audio", &Settings::perm_audio},
    {"perm_input", &Settings::perm_input},
    {"perm_clipboard", &Settings::perm_clipboard},
    {"perm_files", &Settings::perm_files},
    {"perm_restart", &Settings::perm_restart},
    {"perm_lock_input", &Settings::perm_lock_input},
    {"perm_privacy", &Settings::perm_privacy},
    {"perm_record", &Settings::perm_record},
    {"autostart_initialized", &Settings::autostart_initialized},
}};

constexpr std::string_view kExpected = "struct Settings";

std::size_t field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].name == name) return i;
  }
  return kFields.size();
}

bool keep_member(std::size_t depth, std::string_view name) {
  return depth == 0 && field_index(name) < kFields.size();
}
// One element beyond the record is enough to refuse the array; the rest are only counted.
std::size_t max_items(std::size_t depth) { return depth == 0 ? kFields.size() : 0; }

constexpr detail::JsonShape kShape{1, &keep_member, &max_items};

Status read_field(const Field& field, const JsonNode& node, Settings& out) {
  return std::visit(
      [&](auto member) -> Status {
        auto& slot = out.*member;
        using T = std::remove_reference_t<decltype(slot)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return detail::read_text(node, slot);
        } else if constexpr (std::is_same_v<T, bool>) {
          return detail::read_bool(node, slot);
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
          return detail::read_u16(node, slot);
        } else {
          return detail::read_u32(node, slot);
        }
      },
      field.member);
}

Result<Settings> settings_from_tree(const JsonNode& root) {
  Settings out = settings_default();
  if (root.kind == JsonKind::Object) {
    std::bitset<kFieldCount> seen;
    for (const detail::JsonMember& member : root.members) {
      const std::size_t index = field_index(member.name);
      if (seen[index]) return fail(detail::duplicate_field(member.name));
      seen[index] = true;
      if (Status read = read_field(kFields[index], member.value, out); !read) {
        return fail(read.error());
      }
    }
    return out;
  }
  if (root.kind == JsonKind::Array) {
    for (std::size_t i = 0; i < root.items.size(); ++i) {
      if (Status read = read_field(kFields[i], root.items[i], out); !read) {
        return fail(read.error());
      }
    }
    if (root.item_count > kFields.size()) {
      return fail(detail::invalid_length(root.item_count, "fewer elements in array"));
    }
    return out;
  }
  return fail(detail::invalid_type(root, kExpected));
}

nlohmann::ordered_json to_ordered(const Settings& settings) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : kFields) {
    std::visit([&](auto member) { object[std::string(field.name)] = settings.*member; },
               field.member);
  }
  return object;
}

bool settings_file_reads(std::string_view bytes) { return settings_from_json(bytes).ok(); }

}  // namespace

Settings settings_default() { return Settings{}; }

Settings load_settings(const std::filesystem::path& data_dir) {
  const auto bytes = detail::read_whole_file(data_dir / kSettingsFileName);
  if (!bytes) return settings_default();
  return settings_from_json(*bytes).value_or(settings_default());
}

Status save_settings_file(const std::filesystem::path& data_dir, const Settings& settings) {
  auto text = settings_write_pretty(settings);
  if (!text) return fail(text.error());
  return detail::write_store_file(data_dir, kSettingsFileName, *text, detail::FileSecrecy::Normal,
                                  settings_file_reads);
}

Result<Settings> settings_from_json(std::string_view text) {
  auto tree = detail::parse_json_tree(text, kShape);
  if (!tree) return fail(tree.error());
  return settings_from_tree(*tree);
}

nlohmann::json settings_to_value(const Settings& settings) {
  nlohmann::json object = nlohmann::json::object();
  for (const Field& field : kFields) {
    std::visit([&](auto member) { object[std::string(field.name)] = settings.*member; },
               field.member);
  }
  return object;
}

Result<Settings> settings_from_value(const nlohmann::json& value) {
  return settings_from_tree(detail::tree_from_value(value, kShape));
}

std::string settings_write_json(const Settings& settings) {
  return detail::write_compact(to_ordered(settings));
}

Result<std::string> settings_write_pretty(const Settings& settings) {
  return detail::write_pretty(to_ordered(settings));
}

}  // namespace zr::settings
