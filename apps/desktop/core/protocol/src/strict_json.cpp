#include "zr/protocol/strict_json.hpp"

#include <utility>
#include <vector>

namespace zr::protocol {
namespace {

using json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Forwards nlohmann's SAX calls to the handler, counting levels and telling apart the ways a
// text can be malformed.
class SaxAdapter final : public nlohmann::json_sax<json> {
 public:
  SaxAdapter(JsonEvents& events, std::size_t max_depth, std::size_t input_size)
      : events_(events), max_depth_(max_depth), input_size_(input_size) {}

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool value) override { return scalar(json(value)); }
  bool number_integer(number_integer_t value) override {
    if (value >= 0) return scalar(json(static_cast<number_unsigned_t>(value)));
    return scalar(json(value));
  }
  bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(json(value)); }
  bool string(string_t& value) override { return scalar(json(std::move(value))); }
  bool binary(binary_t&) override { return false; }  // the text parser never produces one

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override { return go_on(events_.key(level_, std::move(name))); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Drop "[json.exception.parse_error.101] parse error at line 1, column 5: ".
    std::string text = ex.what();
    if (auto at = text.find(": "); at != std::string::npos) text.erase(0, at + 2);
    JsonFault fault = JsonFault::Syntax;
    if (complete_) {
      fault = JsonFault::Trailing;
    } else if (position > input_size_) {  // the lexer counts the end of the input as read
      fault = JsonFault::Truncated;
    }
    return stop(fault, std::move(text));
  }

  std::optional<JsonError> error;

 private:
  bool scalar(json&& value) {
    if (!go_on(events_.scalar(std::move(value)))) return false;
    if (level_ == 0) complete_ = true;
    return true;
  }

  bool open(bool object) {
    if (level_ >= max_depth_) return stop(JsonFault::TooDeep, "recursion limit exceeded");
    ++level_;
    return go_on(object ? events_.open_object(level_) : events_.open_array(level_));
  }

  bool close() {
    events_.close();
    if (--level_ == 0) complete_ = true;
    return true;
  }

  bool go_on(JsonRefusal refusal) {
    if (!refusal) return true;
    return stop(JsonFault::Refused, std::move(*refusal));
  }

  bool stop(JsonFault fault, std::string text) {
    if (!error) error = JsonError{fault, std::move(text)};
    return false;
  }

  JsonEvents& events_;
  const std::size_t max_depth_;
  const std::size_t input_size_;
  std::size_t level_ = 0;
  bool complete_ = false;  // the outermost value has ended
};

// Builds the value like nlohmann's DOM parser.
class ValueBuilder final : public JsonEvents {
 public:
  explicit ValueBuilder(const JsonKeyRule& rule) : rule_(rule) {}

  JsonRefusal scalar(json&& value) override {
    put(std::move(value));
    return std::nullopt;
  }
  JsonRefusal open_object(std::size_t) override {
    stack_.push_back(put(json::object()));
    return std::nullopt;
  }
  JsonRefusal open_array(std::size_t) override {
    stack_.push_back(put(json::array()));
    return std::nullopt;
  }
  JsonRefusal key(std::size_t level, std::string&& name) override {
    json& object = *stack_.back();
    if (rule_) {
      if (JsonRefusal refusal = rule_(level, object, name)) return refusal;
    }
    object.erase(name);  // a repeated name: the later value counts
    pending_key_ = std::move(name);
    return std::nullopt;
  }
  void close() override { stack_.pop_back(); }

  json take() { return std::move(root_); }

 private:
  // Places a value in the innermost open container (or as the root) and returns where it went.
  json* put(json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    auto& members = parent.get_ref<json::object_t&>();
    return &members.emplace(std::move(pending_key_), std::move(value)).first->second;
  }

  const JsonKeyRule& rule_;
  json root_;
  // Open containers, outermost first. The pointers stay valid: only the innermost one grows.
  std::vector<json*> stack_;
  std::string pending_key_;
};

}  // namespace

Result<void, JsonError> read_json(std::string_view text, JsonEvents& events,
                                  std::size_t max_depth) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    return fail(JsonError{JsonFault::ByteOrderMark, "byte-order mark"});
  }
  if (text.find('\0') != std::string_view::npos) {
    return fail(JsonError{JsonFault::NulByte, "NUL byte"});
  }
  SaxAdapter adapter(events, max_depth, text.size());
  const bool ok = json::sax_parse(text.begin(), text.end(), &adapter, json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (adapter.error) return fail(std::move(*adapter.error));
  if (!ok) return fail(JsonError{JsonFault::Syntax, "invalid JSON"});
  return {};
}

Result<json, JsonError> read_json_value(std::string_view text, std::size_t max_depth,
                                        const JsonKeyRule& rule) {
  ValueBuilder builder(rule);
  if (auto read = read_json(text, builder, max_depth); !read) return fail(read.error());
  return builder.take();
}

}  // namespace zr::protocol
