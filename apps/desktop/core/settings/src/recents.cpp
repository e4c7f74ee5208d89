#include "zr/settings/recents.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>

#include "json_fields.hpp"
#include "json_text.hpp"
#include "json_tree.hpp"
#include "store_file.hpp"
#include "zr/settings/access.hpp"

namespace zr::settings {
namespace {

using detail::JsonKind;
using detail::JsonNode;

enum FieldIndex : std::size_t { kDeviceId, kAlias, kLastSeen, kFavorite, kMac, kSavedPassword };
constexpr std::size_t kFieldCount = 6;
constexpr std::size_t kRequiredFields = 4;  // device_id, alias, last_seen, favorite in an array
constexpr std::array<std::string_view, kFieldCount> kNames{
    "device_id", "alias", "last_seen", "favorite", "mac", "saved_password"};
constexpr std::string_view kEntryExpected = "struct RecentSession";

std::size_t field_index(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return i;
  }
  return kNames.size();
}

bool keep_member(std::size_t depth, std::string_view name) {
  return depth == 1 && field_index(name) < kFieldCount;
}
std::size_t max_items(std::size_t depth) {
  return depth == 0 ? detail::kAllItems : kFieldCount;
}
constexpr detail::JsonShape kShape{2, &keep_member, &max_items};

Status read_field(std::size_t index, const JsonNode& node, RecentSession& out) {
  switch (index) {
    case kDeviceId:
      return detail::read_text(node, out.device_id);
    case kAlias:
      return detail::read_optional_text(node, out.alias);
    case kLastSeen:
      return detail::read_u64(node, out.last_seen);
    case kFavorite:
      return detail::read_bool(node, out.favorite);
    case kMac:
      return detail::read_optional_text(node, out.mac);
    default:
      return detail::read_bool(node, out.saved_password);
  }
}

Result<RecentSession> entry_from_tree(const JsonNode& node) {
  RecentSession entry;
  if (node.kind == JsonKind::Object) {
    std::bitset<kFieldCount> seen;
    for (const detail::JsonMember& member : node.members) {
      const std::size_t index = field_index(member.name);
      if (seen[index]) return fail(detail::duplicate_field(member.name));
      seen[index] = true;
      if (Status read = read_field(index, member.value, entry); !read) return fail(read.error());
    }
    // alias, mac and saved_password may be absent; the other three may not.
    for (const std::size_t required : {kDeviceId, kLastSeen, kFavorite}) {
      if (!seen[required]) return fail(detail::missing_field(kNames[required]));
    }
    return entry;
  }
  if (node.kind == JsonKind::Array) {
    for (std::size_t i = 0; i < node.items.size() && i < kFieldCount; ++i) {
      if (Status read = read_field(i, node.items[i], entry); !read) return fail(read.error());
    }
    if (node.item_count < kRequiredFields) {
      return fail(detail::invalid_length(node.item_count,
                                         "struct RecentSession with 6 elements"));
    }
    if (node.item_count > kFieldCount) {
      return fail(detail::invalid_length(node.item_count, "fewer elements in array"));
    }
    return entry;
  }
  return fail(detail::invalid_type(node, kEntryExpected));
}

nlohmann::ordered_json to_ordered(const std::vector<RecentSession>& list) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const RecentSession& entry : list) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["device_id"] = entry.device_id;
    object["alias"] = entry.alias ? nlohmann::ordered_json(*entry.alias) : nullptr;
    object["last_seen"] = entry.last_seen;
    object["favorite"] = entry.favorite;
    object["mac"] = entry.mac ? nlohmann::ordered_json(*entry.mac) : nullptr;
    object["saved_password"] = entry.saved_password;
    array.push_back(std::move(object));
  }
  return array;
}

bool recents_file_reads(std::string_view bytes) { return recents_from_json(bytes).ok(); }

}  // namespace

Result<std::vector<RecentSession>> recents_from_json(std::string_view text) {
  auto tree = detail::parse_json_tree(text, kShape);
  if (!tree) return fail(tree.error());
  if (tree->kind != JsonKind::Array) return fail(detail::invalid_type(*tree, "a sequence"));
  std::vector<RecentSession> list;
  list.reserve(tree->items.size());
  for (const JsonNode& item : tree->items) {
    auto entry = entry_from_tree(item);
    if (!entry) return fail(entry.error());
    list.push_back(std::move(*entry));
  }
  return list;
}

std::vector<RecentSession> load_recents(const std::filesystem::path& data_dir) {
  const auto bytes = detail::read_whole_file(data_dir / kRecentsFileName);
  if (!bytes) return {};
  return recents_from_json(*bytes).value_or({});
}

Status save_recents(const std::filesystem::path& data_dir, const std::vector<RecentSession>& list) {
  auto text = recents_write_pretty(list);
  if (!text) return fail(text.error());
  return detail::write_store_file(data_dir, kRecentsFileName, *text, detail::FileSecrecy::Normal,
                                  recents_file_reads);
}

std::string recent_session_write_json(const std::vector<RecentSession>& list) {
  return detail::write_compact(to_ordered(list));
}

Result<std::string> recents_write_pretty(const std::vector<RecentSession>& list) {
  return detail::write_pretty(to_ordered(list));
}

std::vector<RecentSession> annotate_recents(const std::filesystem::path& data_dir,
                                            std::vector<RecentSession> list) {
  const AccessStore store = load_access_store(data_dir);
  for (RecentSession& entry : list) {
    entry.saved_password = store.passwords.contains(entry.device_id);
  }
  std::stable_sort(list.begin(), list.end(), [](const RecentSession& a, const RecentSession& b) {
    return a.last_seen > b.last_seen;
  });
  return list;
}

std::optional<RecentSession> find_recent(std::vector<RecentSession> list, std::string_view device_id) {
  for (RecentSession& entry : list) {
    if (entry.device_id == device_id) return std::move(entry);
  }
  return std::nullopt;
}

std::uint64_t unix_now_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void remember_device_mac(const std::filesystem::path& data_dir, std::string_view device_id,
                         std::string_view mac, EventSink& events) {
  std::vector<RecentSession> list = load_recents(data_dir);
  const auto entry = std::find_if(list.begin(), list.end(), [&](const RecentSession& e) {
    return e.device_id == device_id;
  });
  if (entry == list.end()) return;
  if (entry->mac && *entry->mac == mac) return;
  entry->mac = std::string(mac);
  // The page only needs to refresh; a failed save changes nothing it could show differently.
  (void)save_recents(data_dir, list);
  events.emit(kRecentsChangedEvent, "null");
}

}  // namespace zr::settings
