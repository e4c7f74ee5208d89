#pragma once
// JSON forms of the command results that have no writer of their own in the core.
#include <string>

#include "zr/protocol/signal/server_msg.hpp"

namespace zr::shell {

// {"device_id":…,"online":…,"alias":…|null,"public_key":…|null}, in this order.
std::string lookup_result_json(const protocol::server::LookupResult& result);

}  // namespace zr::shell
