#pragma once
// The strict reader every JSON text from a file, the server or the page goes through: exactly
// one value with only space, tab, line feed and carriage return around it, no leading byte-order
// mark, no raw NUL byte anywhere, and no container nested deeper than the caller allows.
//
// nlohmann's SAX parser does the lexing (it is iterative, so deep nesting costs no stack); this
// layer adds what it lacks: it skips a leading byte-order mark on its own and takes a NUL byte for
// the end of the input, so without the checks here `{"a":1}` NUL `garbage` would read as
// `{"a":1}`.
//
// read_json hands the parts of the value to a handler in document order, members as written
// (repeated names included), so each reader keeps only what it needs and applies its own rules
// while the text is read. read_json_value builds an nlohmann value from the same parts.
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"

namespace zr::protocol {

// Why a text was refused, for readers that word their errors their own way.
enum class JsonFault {
  ByteOrderMark,  // the text starts with EF BB BF
  NulByte,        // a raw NUL byte anywhere (inside a string it must be escaped)
  TooDeep,        // a container opens past the caller's depth
  Truncated,      // the text ends before the value does (an empty text included)
  Trailing,       // something other than white space follows the value
  Syntax,         // any other malformed JSON
  Refused,        // the handler stopped the reading
};

struct JsonError {
  JsonFault fault = JsonFault::Syntax;
  // Never a line or column. Syntax, Truncated and Trailing: nlohmann's description; Refused: the
  // handler's text; the others a fixed text.
  std::string text;
};

// What a handler's callback returns: nothing to read on, or the text of a refusal.
using JsonRefusal = std::optional<std::string>;

inline constexpr std::size_t kUnlimitedJsonDepth = std::numeric_limits<std::size_t>::max();

// Receives one value's parts in document order. Levels count containers from the outermost
// value, which is level 1.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  // A null, boolean, number or string, with nlohmann's number kinds: number_unsigned for every
  // integer >= 0, number_integer for negative ones, number_float for the rest.
  virtual JsonRefusal scalar(nlohmann::json&& value) = 0;
  virtual JsonRefusal open_object(std::size_t level) = 0;
  virtual JsonRefusal open_array(std::size_t level) = 0;
  // A member name of the innermost open object (at `level`); its value follows.
  virtual JsonRefusal key(std::size_t level, std::string&& name) = 0;
  // The innermost open container ends.
  virtual void close() = 0;
};

// Reads `text`, refusing any container that would open at a level above `max_depth`.
Result<void, JsonError> read_json(std::string_view text, JsonEvents& events, std::size_t max_depth);

// Looks at each member name before its value: the level of its object, the members that object
// holds so far, and the name. A refusal ends the reading.
using JsonKeyRule = std::function<JsonRefusal(std::size_t level, const nlohmann::json& object,
                                              const std::string& name)>;

// The value as nlohmann's own parser builds it (a repeated name keeps the later value), with the
// checks of read_json and `rule` for the member names.
Result<nlohmann::json, JsonError> read_json_value(std::string_view text, std::size_t max_depth,
                                                  const JsonKeyRule& rule = {});

}  // namespace zr::protocol
