#pragma once
// Which window system the program runs on, and the single-instance plug-in: both come from
// framework modules of their own, linked in when they are part of the build.
#include <memory>
#include <optional>

#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/detail/backend.hpp"
#include "zr/shell/entry.hpp"
#include "zr/shell/setup.hpp"

namespace zr::shell {

// The headless backend on `headless` (its info file in the data directory), else GTK with the
// web views' data under the data directory.
Result<std::unique_ptr<framework::detail::Backend>> make_window_system(const std::optional<ListenAddress>& headless,
                                                                       const SetupEnvironment& environment);

// Registers the single-instance plug-in, whose callback brings the main window forward.
void add_single_instance(framework::Builder& builder);

}  // namespace zr::shell
