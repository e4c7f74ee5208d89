#include "json_tree.hpp"

#include <optional>

namespace zr::settings::detail {
namespace {

using nlohmann::json;

class TreeBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit TreeBuilder(const JsonShape& shape) : shape_(shape) {}

  bool null() override { return scalar([](JsonNode&) {}, JsonKind::Null); }
  bool boolean(bool value) override {
    return scalar([&](JsonNode& n) { n.boolean = value; }, JsonKind::Boolean);
  }
  bool number_integer(number_integer_t value) override {
    if (value >= 0) return number_unsigned(static_cast<number_unsigned_t>(value));
    return scalar([&](JsonNode& n) { n.negative = value; }, JsonKind::Negative);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar([&](JsonNode& n) { n.unsigned_value = value; }, JsonKind::Unsigned);
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar([&](JsonNode& n) { n.floating = value; }, JsonKind::Float);
  }
  bool string(string_t& value) override {
    return scalar([&](JsonNode& n) { n.text = std::move(value); }, JsonKind::String);
  }
  bool binary(binary_t&) override { return false; }  // never produced by the JSON parser

  bool start_object(std::size_t) override { return open(JsonKind::Object); }
  bool start_array(std::size_t) override { return open(JsonKind::Array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    frame.keep_next = frame.node != nullptr && shape_.keep_member != nullptr &&
                      shape_.keep_member(stack_.size() - 1, name);
    if (frame.keep_next) frame.pending_name = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    if (complete_) {
      error_ = "trailing characters";
    } else if (position > input_size_) {  // the lexer counts the end of input as read
      error_ = "EOF while parsing a value";
    } else {
      error_ = "invalid JSON syntax";
    }
    return false;
  }

  void set_input_size(std::size_t size) { input_size_ = size; }
  const std::optional<std::string>& error() const { return error_; }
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

  template <typename Fill>
  bool scalar(Fill fill, JsonKind kind) {
    if (JsonNode* slot = next_slot()) {
      slot->kind = kind;
      fill(*slot);
    }
    if (stack_.empty()) complete_ = true;
    return true;
  }

  bool open(JsonKind kind) {
    JsonNode* slot = next_slot();
    if (slot != nullptr) slot->kind = kind;
    const bool keep_content = slot != nullptr && stack_.size() < shape_.depth;
    stack_.push_back(Frame{keep_content ? slot : nullptr});
    return true;
  }

  bool close() {
    stack_.pop_back();
    if (stack_.empty()) complete_ = true;
    return true;
  }

  const JsonShape& shape_;
  std::vector<Frame> stack_;
  JsonNode root_;
  bool complete_ = false;
  std::size_t input_size_ = 0;
  std::optional<std::string> error_;
};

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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Result<JsonNode> parse_json_tree(std::string_view text, const JsonShape& shape) {
  // nlohmann's lexer skips a leading byte-order mark on its own; it is not white space here.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    return fail(Error{"expected value, found a byte-order mark"});
  }
  TreeBuilder builder(shape);
  builder.set_input_size(text.size());
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true);
  if (!ok || builder.error()) {
    return fail(Error{builder.error().value_or("invalid JSON syntax")});
  }
  return builder.take_root();
}

JsonNode tree_from_value(const json& value, const JsonShape& shape) {
  return convert(value, shape, 0);
}

}  // namespace zr::settings::detail
