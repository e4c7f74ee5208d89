#pragma once
// Reading a command's arguments from the page's argument object, each key by its kind, in the
// order of the command table. The first key that does not read ends the call with a text that
// names the command and the key; the body never runs then.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/shell/commands/command_table.hpp"

namespace zr::shell {

using ArgValue = std::variant<std::string, std::optional<std::string>, bool, protocol::Permissions, nlohmann::json>;

// The values of one call, by position in the command's argument list.
class Arguments {
 public:
  Arguments() = default;
  explicit Arguments(std::vector<ArgValue> values) : values_(std::move(values)) {}

  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  const std::optional<std::string>& optional_text(std::size_t i) const {
    return std::get<std::optional<std::string>>(values_.at(i));
  }
  bool boolean(std::size_t i) const { return std::get<bool>(values_.at(i)); }
  const protocol::Permissions& permissions(std::size_t i) const { return std::get<protocol::Permissions>(values_.at(i)); }
  const nlohmann::json& json(std::size_t i) const { return std::get<nlohmann::json>(values_.at(i)); }
  std::size_t size() const { return values_.size(); }

 private:
  std::vector<ArgValue> values_;
};

// `args` is the page's argument object; anything else counts as an object without keys.
// Errors: `comando {name}: falta o argumento "{key}"` and
// `comando {name}: argumento "{key}" inválido: {what the reader found and expected}`.
Result<Arguments, std::string> read_arguments(const CommandSpec& spec, const nlohmann::json& args);

}  // namespace zr::shell
