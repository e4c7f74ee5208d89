#pragma once
// What every command body receives: the running core (signal client, session engine, bridge)
// and the local state (identity, data directory, shared settings, the recent-device cache).
#include <memory>

#include "zr/shell/commands/local_state.hpp"
#include "zr/shell/core/core_assembly.hpp"

namespace zr::shell {

struct AppState {
  // First member: destroyed last, so the runtime outlives whatever the rest still holds.
  std::shared_ptr<CoreAssembly> core;
  LocalState local;
};

// The state of a started core: identity, directory and settings shared with it, the recent
// devices as it first read them.
std::shared_ptr<AppState> make_app_state(std::shared_ptr<CoreAssembly> core);

}  // namespace zr::shell
