// The settings reader on arbitrary bytes; whatever it accepts must survive the file form and
// read back to the same record. Any JSON value also goes through the value reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = zr::settings::settings_from_json(text);
  if (read.ok()) {
    const auto pretty = zr::settings::settings_write_pretty(*read);
    if (!pretty.ok()) __builtin_trap();
    const auto again = zr::settings::settings_from_json(*pretty);
    if (!again.ok() || !(*again == *read)) __builtin_trap();
    const auto from_compact = zr::settings::settings_from_json(zr::settings::settings_write_json(*read));
    if (!from_compact.ok() || !(*from_compact == *read)) __builtin_trap();
  }
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!value.is_discarded()) {
    const auto from_value = zr::settings::settings_from_value(value);
    if (from_value.ok()) {
      const auto back = zr::settings::settings_from_value(zr::settings::settings_to_value(*from_value));
      if (!back.ok() || !(*back == *from_value)) __builtin_trap();
    }
  }
  return 0;
}
