#pragma once
// The window system for tests and for machines without a desktop: every window is a page served
// over loopback HTTP, its seam runs over a loopback WebSocket, and nothing is served without the
// per-run token (or the session cookie the window's page gets with it).
//
// start() binds `address`:`port` (a loopback address only; port 0 picks a free one), then writes
// `info_dir`/headless-ui.json, mode 0600: {"base": "http://127.0.0.1:PORT", "token": "…"}.
// GET /windows?token=… lists the windows; /w/<label>?token=… is that window's page.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "zr/framework/detail/backend.hpp"

namespace zr::framework::headless {

// The name of the file start() writes into `info_dir`.
inline constexpr const char* kInfoFileName = "headless-ui.json";

std::unique_ptr<detail::Backend> make_backend(std::string address, std::uint16_t port,
                                              std::filesystem::path info_dir);

}  // namespace zr::framework::headless
