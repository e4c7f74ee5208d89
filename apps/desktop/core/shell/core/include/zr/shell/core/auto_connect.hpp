#pragma once
// Auto-connect: a viewer session started once, a while after start, to the device named by the
// environment (ZAVEL_AUTO_CONNECT), for demonstrations and tests.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "zr/session/manager/session_manager.hpp"

namespace zr::shell {

inline constexpr std::string_view kLogTarget = "zavel_remote_lib";
inline constexpr std::string_view kOwnIdText = "esse é o ID deste computador";

// Waits `delay` (the manager's shut-down ends the wait and the task), then starts a viewer
// session to `device_id` as given and logs "auto-connect iniciado: {session}" or
// "auto-connect falhou: {error}". This computer's own ID fails with kOwnIdText instead of a
// session to itself.
boost::asio::awaitable<void> auto_connect_task(std::shared_ptr<session::SessionManager> manager,
                                               std::string device_id, std::chrono::milliseconds delay);

}  // namespace zr::shell
