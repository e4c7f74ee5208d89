#pragma once
// For tests: which descriptors of this process are sockets of a given loopback port, to check
// flags a restart depends on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr {

// The open descriptors of this process that are TCP sockets bound to 127.0.0.1:`port`
// (listening and accepted ones alike; a client's own socket has another local port).
std::vector<int> sockets_on_port(std::uint16_t port);

// Waits (at most `bound`) until a server on `port` holds no more than `count` accepted
// connections (its listener not counted); the number it holds then.
std::size_t wait_for_accepted_at_most(std::uint16_t port, std::size_t count,
                                      std::chrono::milliseconds bound = std::chrono::seconds(5));

// Whether `fd` is closed by an exec.
bool closes_on_exec(int fd);

}  // namespace zr
