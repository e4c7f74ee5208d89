#include <bitset>

#include "json_fields.hpp"
#include "json_text.hpp"
#include "json_tree.hpp"
#include "store_file.hpp"
#include "zr/settings/access.hpp"

namespace zr::settings {
namespace {

using detail::JsonKind;
using detail::JsonNode;

constexpr std::string_view kPasswords = "passwords";

// The root's `passwords` member, then every member of the map beneath it (also when the
// root is the positional array form, whose one element is the map).
bool keep_member(std::size_t depth, std::string_view name) {
  return depth == 1 || (depth == 0 && name == kPasswords);
}
std::size_t max_items(std::size_t depth) { return depth == 0 ? 1 : 0; }
constexpr detail::JsonShape kShape{2, &keep_member, &max_items};

Status read_passwords(const JsonNode& node, AccessStore& out) {
  if (node.kind != JsonKind::Object) return fail(detail::invalid_type(node, "a map"));
  for (const detail::JsonMember& member : node.members) {
    std::string sealed;
    if (Status read = detail::read_text(member.value, sealed); !read) return read;
    out.passwords[member.name] = std::move(sealed);
  }
  return {};
}

Result<AccessStore> store_from_tree(const JsonNode& root) {
  AccessStore out;
  if (root.kind == JsonKind::Object) {
    bool seen = false;
    for (const detail::JsonMember& member : root.members) {
      if (seen) return fail(detail::duplicate_field(kPasswords));
      seen = true;
      if (Status read = read_passwords(member.value, out); !read) return fail(read.error());
    }
    return out;
  }
  if (root.kind == JsonKind::Array) {
    if (!root.items.empty()) {
      if (Status read = read_passwords(root.items.front(), out); !read) return fail(read.error());
    }
    if (root.item_count > 1) {
      return fail(detail::invalid_length(root.item_count, "fewer elements in array"));
    }
    return out;
  }
  return fail(detail::invalid_type(root, "struct AccessStore"));
}

bool access_file_reads(std::string_view bytes) { return access_store_from_json(bytes).ok(); }

}  // namespace

Result<AccessStore> access_store_from_json(std::string_view text) {
  auto tree = detail::parse_json_tree(text, kShape);
  if (!tree) return fail(tree.error());
  return store_from_tree(*tree);
}

Result<std::string> access_store_write_pretty(const AccessStore& store) {
  nlohmann::ordered_json passwords = nlohmann::ordered_json::object();
  for (const auto& [device_id, sealed] : store.passwords) passwords[device_id] = sealed;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  root[std::string(kPasswords)] = std::move(passwords);
  return detail::write_pretty(root);
}

AccessStore load_access_store(const std::filesystem::path& data_dir) {
  const auto bytes = detail::read_whole_file(data_dir / kAccessFileName);
  if (!bytes) return {};
  return access_store_from_json(*bytes).value_or({});
}

Status save_access_store(const std::filesystem::path& data_dir, const AccessStore& store) {
  auto text = access_store_write_pretty(store);
  if (!text) return fail(text.error());
  return detail::write_store_file(data_dir, kAccessFileName, *text, detail::FileSecrecy::Secret,
                                  access_file_reads);
}

std::optional<std::string> saved_access_password(const std::filesystem::path& data_dir,
                                                 const crypto::Identity& identity,
                                                 std::string_view device_id) {
  const AccessStore store = load_access_store(data_dir);
  const auto entry = store.passwords.find(std::string(device_id));
  if (entry == store.passwords.end()) return std::nullopt;
  return vault_open(identity.secret_key(), device_id, entry->second);
}

bool has_saved_password(const std::filesystem::path& data_dir, std::string_view device_id) {
  return load_access_store(data_dir).passwords.contains(std::string(device_id));
}

Status remember_access_password(const std::filesystem::path& data_dir,
                                const crypto::Identity& identity, std::string_view device_id,
                                std::string_view password) {
  AccessStore store = load_access_store(data_dir);
  store.passwords[std::string(device_id)] = vault_seal(identity.secret_key(), device_id, password);
  return save_access_store(data_dir, store);
}

Status forget_access_password(const std::filesystem::path& data_dir, std::string_view device_id) {
  AccessStore store = load_access_store(data_dir);
  store.passwords.erase(std::string(device_id));
  return save_access_store(data_dir, store);
}

}  // namespace zr::settings
