#include "zr/protocol/signal/strict_json.hpp"

#include <vector>

namespace zr::protocol {
namespace {

using json = nlohmann::json;

Failure<std::string> bad(std::string text) { return {std::move(text)}; }

// Builds the value like nlohmann's own DOM parser, but refuses duplicate keys and deep nesting
// (nlohmann keeps the last duplicate and recurses without limit).
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  json root;
  std::string error;

  bool null() override { return put(json(nullptr)); }
  bool boolean(bool v) override { return put(json(v)); }
  bool number_integer(number_integer_t v) override { return put(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
  bool string(string_t& v) override { return put(json(std::move(v))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_object() override { stack_.pop_back(); return true; }
  bool end_array() override { stack_.pop_back(); return true; }

  bool key(string_t& k) override {
    json& object = *stack_.back();
    if (object.contains(k)) {
      std::string text = "duplicate key ";
      text += json(k).dump(-1, ' ', false, json::error_handler_t::replace);
      return refuse(std::move(text));
    }
    pending_key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) {
      // Drop nlohmann's "[json.exception.parse_error.101] parse error at line 1, column 5: "
      std::string text = ex.what();
      if (auto at = text.find(": "); at != std::string::npos) text.erase(0, at + 2);
      error = std::move(text);
    }
    return false;
  }

 private:
  bool refuse(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }

  // Places a finished value into the current container (or as the root) and returns it.
  json* place(json&& value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    auto [it, inserted] = parent.get_ref<json::object_t&>().emplace(std::move(pending_key_), std::move(value));
    return &it->second;
  }

  bool put(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json&& container) {
    if (static_cast<int>(stack_.size()) + 1 > kMaxJsonDepth) return refuse("recursion limit exceeded");
    stack_.push_back(place(std::move(container)));
    return true;
  }

  std::vector<json*> stack_;
  std::string pending_key_;
};

}  // namespace

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  // nlohmann skips a leading byte-order mark even in SAX mode; the server never sends one.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return bad(std::string("expected value (byte-order mark)"));
  }
  StrictBuilder builder;
  const bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                                  /*strict=*/true, /*ignore_comments=*/false);
  if (!ok) return bad(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

}  // namespace zr::protocol
