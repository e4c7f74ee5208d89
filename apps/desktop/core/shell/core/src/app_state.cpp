#include "zr/shell/core/app_state.hpp"

namespace zr::shell {

std::shared_ptr<AppState> make_app_state(std::shared_ptr<CoreAssembly> core) {
  auto recents = std::make_shared<RecentsCache>();
  recents->list = core->initial_recents();
  LocalState local{core->identity(), core->data_dir(), core->settings(), std::move(recents), core->events()};
  return std::make_shared<AppState>(AppState{std::move(core), std::move(local)});
}

}  // namespace zr::shell
