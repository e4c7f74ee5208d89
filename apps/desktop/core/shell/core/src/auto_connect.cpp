#include "zr/shell/core/auto_connect.hpp"

#include "zr/base/log.hpp"
#include "zr/session/viewer/viewer_session.hpp"

namespace zr::shell {

boost::asio::awaitable<void> auto_connect_task(std::shared_ptr<session::SessionManager> manager,
                                               std::string device_id, std::chrono::milliseconds delay) {
  if (!co_await manager->stopping().sleep_for(delay)) co_return;
  auto log = log::get(kLogTarget);
  // The value is used as given; only a request to this very computer is kept from starting.
  if (crypto::normalize_device_id(device_id) == manager->identity().device_id()) {
    log->warn("auto-connect falhou: {}", kOwnIdText);
    co_return;
  }
  auto started = co_await session::start_viewer_session(manager, std::move(device_id));
  if (started) {
    log->info("auto-connect iniciado: {}", started.value());
  } else {
    log->warn("auto-connect falhou: {}", started.error());
  }
}

}  // namespace zr::shell
