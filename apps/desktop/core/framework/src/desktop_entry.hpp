#pragma once
// The autostart entry: a Desktop Entry file whose Exec line starts the program with its
// arguments, quoted and escaped so the session's launcher reads back exactly those words.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zr/base/result.hpp"

namespace zr::framework::detail {

// The value of an Exec key for `words` (program first). Fails for a word that is not valid
// UTF-8 or holds a control character other than tab, line feed or carriage return, which a
// Desktop Entry value cannot carry.
Result<std::string> exec_value(const std::vector<std::string>& words);

// The whole file: the [Desktop Entry] group with the application's name and Exec value.
Result<std::string> autostart_entry(std::string_view name, const std::vector<std::string>& words);

// Whether an entry's text asks to be started: false when its [Desktop Entry] group says
// Hidden=true.
bool entry_enabled(std::string_view text);

// The words of the Exec key of an entry's [Desktop Entry] group, read back by the rules
// exec_value() writes by; nothing when there is no such key or its quoting is broken.
std::optional<std::vector<std::string>> exec_words(std::string_view text);

}  // namespace zr::framework::detail
