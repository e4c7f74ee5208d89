#pragma once
// For tests: which descriptors of this process are sockets of a given loopback port, to check
// flags a restart depends on.
#include <cstdint>
#include <vector>

namespace zr {

// The open descriptors of this process that are TCP sockets bound to 127.0.0.1:`port`
// (listening and accepted ones alike; a client's own socket has another local port).
std::vector<int> sockets_on_port(std::uint16_t port);

// Whether `fd` is closed by an exec.
bool closes_on_exec(int fd);

}  // namespace zr
