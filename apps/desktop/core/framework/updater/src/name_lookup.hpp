#pragma once
// The addresses of a host within a time limit. The system's lookup cannot be interrupted, so a
// lookup that outlives its limit is left to finish on its own and its answer is dropped.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "zr/base/result.hpp"

namespace zr::framework::updater::detail {

// `host_is_ip` skips the lookup. Runs on the caller's strand.
boost::asio::awaitable<Result<std::vector<boost::asio::ip::tcp::endpoint>>> look_up(
    std::string host, bool host_is_ip, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace zr::framework::updater::detail
