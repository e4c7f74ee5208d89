#include "json_tree.hpp"

#include <optional>
#include <utility>

#include "zr/protocol/strict_json.hpp"

namespace zr::settings::detail {
namespace {

using nlohmann::json;

JsonNode convert(const json& value, const JsonShape& shape, std::size_t depth) {
  JsonNode node;
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      node.kind = JsonKind::Null;
      break;
    case json::value_t::boolean:
      node.kind = JsonKind::Boolean;
      node.boolean = value.get<bool>();
      break;
    case json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      if (number < 0) {
        node.kind = JsonKind::Negative;
        node.negative = number;
      } else {
        node.kind = JsonKind::Unsigned;
        node.unsigned_value = static_cast<std::uint64_t>(number);
      }
      break;
    }
    case json::value_t::number_unsigned:
      node.kind = JsonKind::Unsigned;
      node.unsigned_value = value.get<std::uint64_t>();
      break;
    case json::value_t::number_float:
      node.kind = JsonKind::Float;
      node.floating = value.get<double>();
      break;
    case json::value_t::string:
      node.kind = JsonKind::String;
      node.text = value.get_ref<const std::string&>();
      break;
    case json::value_t::binary:
      node.kind = JsonKind::Array;  // a byte array reads as a sequence of numbers
      node.item_count = value.get_binary().size();
      break;
    case json::value_t::array: {
      node.kind = JsonKind::Array;
      node.item_count = value.size();
      if (depth >= shape.depth) break;
      const std::size_t limit = shape.max_items ? shape.max_items(depth) : kAllItems;
      for (const json& item : value) {
        if (node.items.size() >= limit) break;
        node.items.push_back(convert(item, shape, depth + 1));
      }
      break;
    }
    case json::value_t::object:
      node.kind = JsonKind::Object;
      if (depth >= shape.depth) break;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (shape.keep_member == nullptr || !shape.keep_member(depth, it.key())) continue;
        node.members.push_back(JsonMember{it.key(), convert(it.value(), shape, depth + 1)});
      }
      break;
  }
  return node;
}

// Keeps what the shape asks for while the strict reader walks the text.
class TreeBuilder final : public protocol::JsonEvents {
 public:
  explicit TreeBuilder(const JsonShape& shape) : shape_(shape) {}

  protocol::JsonRefusal scalar(json&& value) override {
    JsonNode* slot = next_slot();
    if (slot == nullptr) return std::nullopt;
    if (value.is_string()) {
      slot->kind = JsonKind::String;
      slot->text = std::move(value.get_ref<std::string&>());
    } else {
      *slot = convert(value, shape_, 0);  // a scalar: the shape plays no part
    }
    return std::nullopt;
  }
  protocol::JsonRefusal open_object(std::size_t) override { return open(JsonKind::Object); }
  protocol::JsonRefusal open_array(std::size_t) override { return open(JsonKind::Array); }
  void close() override { stack_.pop_back(); }

  protocol::JsonRefusal key(std::size_t level, std::string&& name) override {
    Frame& frame = stack_.back();
    frame.keep_next = frame.node != nullptr && shape_.keep_member != nullptr &&
                      shape_.keep_member(level - 1, name);
    if (frame.keep_next) frame.pending_name = std::move(name);
    return std::nullopt;
  }

  JsonNode take_root() { return std::move(root_); }

 private:
  struct Frame {
    JsonNode* node;  // nullptr: the content of this container is not kept
    bool keep_next = false;
    std::string pending_name;
  };

  // The node the next value goes into, or nullptr when it is not kept.
  JsonNode* next_slot() {
    if (stack_.empty()) return &root_;
    Frame& parent = stack_.back();
    if (parent.node == nullptr) return nullptr;
    if (parent.node->kind == JsonKind::Array) {
      ++parent.node->item_count;
      const std::size_t limit = shape_.max_items ? shape_.max_items(stack_.size() - 1) : kAllItems;
      if (parent.node->items.size() >= limit) return nullptr;
      return &parent.node->items.emplace_back();
    }
    if (!parent.keep_next) return nullptr;
    parent.keep_next = false;
    JsonMember& member = parent.node->members.emplace_back();
    member.name = std::move(parent.pending_name);
    return &member.value;
  }

  protocol::JsonRefusal open(JsonKind kind) {
    JsonNode* slot = next_slot();
    if (slot != nullptr) slot->kind = kind;
    const bool keep_content = slot != nullptr && stack_.size() < shape_.depth;
    stack_.push_back(Frame{keep_content ? slot : nullptr});
    return std::nullopt;
  }

  const JsonShape& shape_;
  std::vector<Frame> stack_;
  JsonNode root_;
};

// The reader's faults in the words the store errors have always used.
std::string describe(const protocol::JsonError& error) {
  switch (error.fault) {
    case protocol::JsonFault::ByteOrderMark: return "expected value, found a byte-order mark";
    case protocol::JsonFault::NulByte: return "NUL byte in the JSON text";
    case protocol::JsonFault::Truncated: return "EOF while parsing a value";
    case protocol::JsonFault::Trailing: return "trailing characters";
    case protocol::JsonFault::Syntax: return "invalid JSON syntax";
    case protocol::JsonFault::TooDeep:
    case protocol::JsonFault::Refused: break;
  }
  return error.text;
}

}  // namespace

Result<JsonNode> parse_json_tree(std::string_view text, const JsonShape& shape) {
  TreeBuilder builder(shape);
  auto read = protocol::read_json(text, builder, protocol::kUnlimitedJsonDepth);
  if (!read) return fail(Error{describe(read.error())});
  return builder.take_root();
}

JsonNode tree_from_value(const json& value, const JsonShape& shape) {
  return convert(value, shape, 0);
}

}  // namespace zr::settings::detail
