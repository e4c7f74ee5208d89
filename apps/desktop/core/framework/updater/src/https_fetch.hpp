#pragma once
// One HTTPS GET of the updater, with the answer's head handed over before its body and the
// body handed over piece by piece as it arrives. No Beast here: the coroutine lives in
// https_fetch.cpp.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/framework/updater/fetch_limits.hpp"
#include "zr/framework/updater/https_url.hpp"

namespace zr::framework::updater::detail {

struct FetchRequest {
  HttpsUrl url;
  std::string accept;
  std::string user_agent;
  FetchLimits limits;
  TlsTrust trust;
};

struct FetchHead {
  unsigned status = 0;
  std::optional<std::uint64_t> content_length;
};

enum class AfterHead { ReadBody, Stop };

struct FetchSink {
  // Decides whether the body is wanted; an error ends the request with that error.
  std::function<Result<AfterHead>(const FetchHead&)> on_head;
  std::function<Status(ByteView piece)> on_piece;
};

// Runs on a strand of its own (its waits race timers). The result is the head; every failure
// (no connection, TLS, time-out, a body over the limit, a sink's refusal) is a text.
boost::asio::awaitable<Result<FetchHead>> https_fetch(boost::asio::any_io_executor executor, FetchRequest request,
                                                      FetchSink sink);

}  // namespace zr::framework::updater::detail
