#pragma once
// A loopback HTTPS feed (test CA, certificate for 127.0.0.1), a release key pair, and a
// runtime thread to run the updater's coroutines on, with every wait bounded.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "zr/feedserver/feed_server.hpp"
#include "zr/framework/updater/release_signing.hpp"
#include "zr/framework/updater/updater.hpp"

namespace zr::framework::updater::testing {

// Short enough that a stall test ends soon, long enough that a TLS handshake on a busy machine
// (sanitizer builds, many tests at once) is not taken for a stall.
inline FetchLimits quick_limits(std::uint64_t max_body = kMaxFeedBytes) {
  return {std::chrono::milliseconds(1500), std::chrono::milliseconds(1500), std::chrono::milliseconds(5000), max_body};
}

class FeedFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `work` on the runtime and waits at most 20 s for it.
  template <typename T>
  T run(boost::asio::awaitable<T> work) {
    // Results are not default-constructible: the value comes back through a slot.
    auto slot = std::make_shared<std::optional<T>>();
    auto future = boost::asio::co_spawn(io_, fill(slot, std::move(work)), boost::asio::use_future);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the coroutine did not end";
      std::abort();
    }
    future.get();
    return std::move(**slot);
  }
  void run(boost::asio::awaitable<void> work) {
    auto future = boost::asio::co_spawn(io_, std::move(work), boost::asio::use_future);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the coroutine did not end";
      std::abort();
    }
    future.get();
  }
  template <typename T>
  static boost::asio::awaitable<void> fill(std::shared_ptr<std::optional<T>> slot, boost::asio::awaitable<T> work) {
    slot->emplace(co_await std::move(work));
  }

  UpdaterSettings settings(const std::string& feed_path = "/latest.json") const;
  UpdaterOptions options() const;
  Result<Updater> updater(const std::string& feed_path = "/latest.json", std::string_view current = "0.2.2") const;
  // The Base64 signature text of `bytes` under `key` (the fixture's own by default).
  std::string sign(const std::string& bytes, const SecretKey* key = nullptr) const;

  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  SecretKey key_ = generate_secret_key();
  std::unique_ptr<feedserver::FeedServer> server_;
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

}  // namespace zr::framework::updater::testing
