#include "zr/protocol/page/viewer_msg_page.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "page_json_reader.hpp"
#include "zr/protocol/json_kinds.hpp"
#include "zr/protocol/page/host_msg_page.hpp"

namespace zr::protocol {
namespace {

using json = nlohmann::json;

// Failures carry a plain text (zr::fail(std::string) would make a zr::Error).
Failure<std::string> bad(std::string text) { return {std::move(text)}; }

// In ViewerMsg order: the index is the variant index.
constexpr std::array<std::string_view, 10> kVariantNames = {
    "Auth", "MouseMove", "MouseButton", "Wheel", "Key", "Clipboard", "SwitchMonitor", "Keyframe", "Quality", "End"};

std::string quoted(std::string_view text) { return page_json_text(json(std::string(text))); }

// The field object of one variant: looks fields up by name, refusing a repeated or missing one.
class Fields {
 public:
  Fields(const json& object, const std::set<std::string>& repeated) : object_(object), repeated_(repeated) {}

  Result<const json*, std::string> get(const char* name) const {
    if (repeated_.count(name) != 0) return bad(std::string("duplicate field `") + name + "`");
    auto it = object_.find(name);
    if (it == object_.end()) return bad(std::string("missing field `") + name + "`");
    return &*it;
  }

 private:
  const json& object_;
  const std::set<std::string>& repeated_;
};

// Integers only as written without fraction or exponent (nlohmann reads those as floats, and
// numbers beyond 64 bits as well), and within the field's range.
template <typename Int>
Result<Int, std::string> read_int(const json& value, const char* expected) {
  if (!value.is_number_integer()) return bad(invalid_type_error(value, expected));
  using Limits = std::numeric_limits<Int>;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(Limits::max())) return static_cast<Int>(n);
  } else {
    const auto n = value.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(Limits::min()) && n <= static_cast<std::int64_t>(Limits::max())) {
      return static_cast<Int>(n);
    }
  }
  return bad("invalid value: " + describe_json_kind(value) + ", expected " + expected);
}

Result<bool, std::string> read_bool(const json& value) {
  if (!value.is_boolean()) return bad(invalid_type_error(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string, std::string> read_text(const json& value) {
  if (!value.is_string()) return bad(invalid_type_error(value, "a string"));
  return value.get<std::string>();
}

// Field readers by C++ type, so each variant below lists its fields once.
Result<std::int32_t, std::string> read_field(const json& v, std::int32_t*) { return read_int<std::int32_t>(v, "i32"); }
Result<std::uint32_t, std::string> read_field(const json& v, std::uint32_t*) { return read_int<std::uint32_t>(v, "u32"); }
Result<std::uint8_t, std::string> read_field(const json& v, std::uint8_t*) { return read_int<std::uint8_t>(v, "u8"); }
Result<bool, std::string> read_field(const json& v, bool*) { return read_bool(v); }
Result<std::string, std::string> read_field(const json& v, std::string*) { return read_text(v); }

// Reads the named field into `out`; false (with `error` set) on any fault.
template <typename T>
bool take(const Fields& fields, const char* name, T& out, std::string& error) {
  auto value = fields.get(name);
  if (!value) {
    error = value.error();
    return false;
  }
  auto read = read_field(**value, static_cast<T*>(nullptr));
  if (!read) {
    error = read.error();
    return false;
  }
  out = std::move(*read);
  return true;
}

// Every field must be checked for repetition before the first missing one is reported, the way
// a reader going through the members in text order meets a repeated field before the object ends.
Result<void, std::string> check_repeated(const std::set<std::string>& repeated,
                                         std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (repeated.count(name) != 0) return bad(std::string("duplicate field `") + name + "`");
  }
  return {};
}

Result<ViewerMsg, std::string> read_fields(std::size_t variant, const json& object,
                                           const std::set<std::string>& repeated) {
  const Fields fields(object, repeated);
  std::string error;
  // Called as done(ok, [&] { return m; }) so the message is copied after its fields are read.
  auto done = [&](bool ok, auto make) -> Result<ViewerMsg, std::string> {
    if (!ok) return bad(std::move(error));
    return ViewerMsg(make());
  };
  switch (variant) {
    case 0: {
      viewer::Auth m;
      return done(take(fields, "password", m.password, error), [&] { return m; });
    }
    case 1: {
      if (auto r = check_repeated(repeated, {"x", "y"}); !r) return bad(r.error());
      viewer::MouseMove m;
      return done(take(fields, "x", m.x, error) && take(fields, "y", m.y, error), [&] { return m; });
    }
    case 2: {
      if (auto r = check_repeated(repeated, {"button", "down", "x", "y"}); !r) return bad(r.error());
      viewer::MouseButton m;
      return done(take(fields, "button", m.button, error) && take(fields, "down", m.down, error) &&
                      take(fields, "x", m.x, error) && take(fields, "y", m.y, error),
                  [&] { return m; });
    }
    case 3: {
      if (auto r = check_repeated(repeated, {"dx", "dy", "x", "y"}); !r) return bad(r.error());
      viewer::Wheel m;
      return done(take(fields, "dx", m.dx, error) && take(fields, "dy", m.dy, error) &&
                      take(fields, "x", m.x, error) && take(fields, "y", m.y, error),
                  [&] { return m; });
    }
    case 4: {
      if (auto r = check_repeated(repeated, {"code", "down"}); !r) return bad(r.error());
      viewer::Key m;
      return done(take(fields, "code", m.code, error) && take(fields, "down", m.down, error), [&] { return m; });
    }
    case 5: {
      viewer::Clipboard m;
      return done(take(fields, "text", m.text, error), [&] { return m; });
    }
    case 6: {
      viewer::SwitchMonitor m;
      return done(take(fields, "id", m.id, error), [&] { return m; });
    }
    case 8: {
      viewer::Quality m;
      return done(take(fields, "value", m.value, error), [&] { return m; });
    }
    default:
      return bad(std::string("internal: variant without fields"));
  }
}

bool is_unit_variant(std::size_t variant) { return variant == 7 || variant == 9; }

ViewerMsg unit_variant(std::size_t variant) {
  if (variant == 7) return viewer::Keyframe{};
  return viewer::End{};
}

}  // namespace

Result<std::size_t, std::string> viewer_msg_variant_match(std::string_view name) {
  for (std::size_t i = 0; i < kVariantNames.size(); ++i) {
    if (kVariantNames[i] == name) return i;
  }
  return bad("unknown variant " + quoted(name));
}

Result<ViewerMsg, std::string> viewer_msg_from_json(std::string_view text) {
  auto parsed = page_detail::read_page_json(text);
  if (!parsed) return bad(std::move(parsed.error()));
  const json& root = parsed->value;

  if (root.is_string()) {
    auto variant = viewer_msg_variant_match(root.get_ref<const std::string&>());
    if (!variant) return bad(std::move(variant.error()));
    if (!is_unit_variant(*variant)) {
      return bad("invalid type: unit variant, expected struct variant " + quoted(kVariantNames[*variant]));
    }
    return unit_variant(*variant);
  }
  if (!root.is_object()) return bad(invalid_type_error(root, "enum ViewerMsg"));
  if (root.size() != 1) return bad(std::string("expected exactly one member in the message object"));

  const auto& [name, value] = *root.get_ref<const json::object_t&>().begin();
  auto variant = viewer_msg_variant_match(name);
  if (!variant) return bad(std::move(variant.error()));
  // Keyframe and End exist only as bare strings; nothing sends them in any other form.
  if (is_unit_variant(*variant)) return bad(invalid_type_error(value, "unit variant"));
  if (!value.is_object()) {
    return bad(invalid_type_error(value, "struct variant " + std::string(kVariantNames[*variant])));
  }
  return read_fields(*variant, value, parsed->repeated_field_keys);
}

}  // namespace zr::protocol
