#include "page_json_reader.hpp"

#include <vector>

namespace zr::protocol::page_detail {
namespace {

using json = nlohmann::json;

// Failures carry a plain text (zr::fail(std::string) would make a zr::Error).
Failure<std::string> bad(std::string text) { return {std::move(text)}; }

// Builds the value like nlohmann's DOM parser (which keeps the last duplicate and has no depth
// limit), enforcing the rules above while it goes.
class PageBuilder : public nlohmann::json_sax<json> {
 public:
  PageJson result;
  std::string error;

  bool null() override { return place(json(nullptr)); }
  bool boolean(bool v) override { return place(json(v)); }
  bool number_integer(number_integer_t v) override { return place(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return place(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return place(json(v)); }
  bool string(string_t& v) override { return place(json(std::move(v))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  bool key(string_t& k) override {
    json& object = *stack_.back();
    const std::size_t level = stack_.size();
    if (level == 1 && !object.empty()) return refuse("expected exactly one member in the message object");
    if (object.contains(k)) {
      if (level == 2) result.repeated_field_keys.insert(k);
      object.erase(k);  // the later value counts, as in nlohmann's own parser
    }
    pending_key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) {
      // Drop "[json.exception.parse_error.101] parse error at line 1, column 5: ".
      std::string text = ex.what();
      if (auto at = text.find(": "); at != std::string::npos) text.erase(0, at + 2);
      error = "invalid JSON: " + text;
    }
    return false;
  }

 private:
  bool refuse(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }

  json* put(json&& value) {
    if (stack_.empty()) {
      result.value = std::move(value);
      return &result.value;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    auto [it, inserted] = parent.get_ref<json::object_t&>().emplace(std::move(pending_key_), std::move(value));
    return &it->second;
  }

  bool place(json&& value) {
    put(std::move(value));
    return true;
  }

  bool open(json&& container) {
    if (static_cast<int>(stack_.size()) + 1 > kMaxPageJsonDepth) return refuse("recursion limit exceeded");
    stack_.push_back(put(std::move(container)));
    return true;
  }

  // Open containers, outermost first. Pointers stay valid: only the innermost one grows.
  std::vector<json*> stack_;
  std::string pending_key_;
};

bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

}  // namespace

Result<PageJson, std::string> read_page_json(std::string_view text) {
  // nlohmann's lexer skips a leading byte-order mark even in SAX mode; the page never sends one.
  if (starts_with_bom(text)) return bad(std::string("invalid JSON: byte-order mark"));
  // nlohmann's lexer takes a NUL byte for the end of the input, so "\"End\"\0x" would read as
  // "End". JSON allows no raw NUL anywhere (inside strings it must be escaped).
  if (text.find('\0') != std::string_view::npos) return bad(std::string("invalid JSON: NUL byte"));
  PageBuilder builder;
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return bad(builder.error.empty() ? std::string("invalid JSON") : std::move(builder.error));
  return std::move(builder.result);
}

}  // namespace zr::protocol::page_detail
