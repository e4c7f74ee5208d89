#pragma once
// Programming errors of the framework's users (a state type registered twice, a missing one
// looked up with state<T>()): a diagnostic on standard error, then abort.
#include <string>
#include <string_view>
#include <typeindex>

namespace zr::framework::detail {

[[noreturn]] void fatal(std::string_view message);
// The readable name of a type ("zr::shell::AppState"), for diagnostics.
std::string type_name(std::type_index type);

}  // namespace zr::framework::detail
