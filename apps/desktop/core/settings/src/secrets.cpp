#include <unistd.h>

#include <cerrno>

#include "json_fields.hpp"
#include "json_text.hpp"
#include "json_tree.hpp"
#include "store_file.hpp"
#include "zr/base/file_io.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::settings {
namespace {

using detail::JsonKind;
using detail::JsonNode;

constexpr std::string_view kUnattendedHash = "unattended_hash";

bool keep_member(std::size_t depth, std::string_view name) {
  return depth == 0 && name == kUnattendedHash;
}
std::size_t max_items(std::size_t depth) { return depth == 0 ? 1 : 0; }
constexpr detail::JsonShape kShape{1, &keep_member, &max_items};

Result<Secrets> secrets_from_tree(const JsonNode& root) {
  Secrets out;
  if (root.kind == JsonKind::Object) {
    bool seen = false;
    for (const detail::JsonMember& member : root.members) {
      if (seen) return fail(detail::duplicate_field(kUnattendedHash));
      seen = true;
      if (Status read = detail::read_optional_text(member.value, out.unattended_hash); !read) {
        return fail(read.error());
      }
    }
    return out;
  }
  if (root.kind == JsonKind::Array) {
    if (!root.items.empty()) {
      Status read = detail::read_optional_text(root.items.front(), out.unattended_hash);
      if (!read) return fail(read.error());
    }
    if (root.item_count > 1) {
      return fail(detail::invalid_length(root.item_count, "fewer elements in array"));
    }
    return out;
  }
  return fail(detail::invalid_type(root, "struct Secrets"));
}

bool secrets_file_reads(std::string_view bytes) { return secrets_from_json(bytes).ok(); }

}  // namespace

Result<Secrets> secrets_from_json(std::string_view text) {
  auto tree = detail::parse_json_tree(text, kShape);
  if (!tree) return fail(tree.error());
  return secrets_from_tree(*tree);
}

Result<std::string> secrets_write_pretty(const Secrets& secrets) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  root[std::string(kUnattendedHash)] =
      secrets.unattended_hash ? nlohmann::ordered_json(*secrets.unattended_hash) : nullptr;
  return detail::write_pretty(root);
}

Secrets load_secrets(const std::filesystem::path& data_dir) {
  const auto bytes = detail::read_whole_file(data_dir / kSecretsFileName);
  if (!bytes) return {};
  return secrets_from_json(*bytes).value_or({});
}

Status save_secrets(const std::filesystem::path& data_dir, const Secrets& secrets) {
  auto text = secrets_write_pretty(secrets);
  if (!text) return fail(text.error());
  return detail::write_store_file(data_dir, kSecretsFileName, *text, detail::FileSecrecy::Secret,
                                  secrets_file_reads);
}

Status remove_secrets(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / kSecretsFileName;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("removendo secrets.json", os_error(errno));
  return {};
}

}  // namespace zr::settings
