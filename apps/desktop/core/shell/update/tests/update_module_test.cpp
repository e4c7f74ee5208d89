// The update module against a loopback feed: the periodic task on a test clock, check_update
// and its event, install_update from download to restart, and what failures leave behind.
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "feed_fixture.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "tar_writer.hpp"
#include "zr/base/log.hpp"
#include "zr/shell/update/update_module.hpp"

namespace zr::shell::update {
namespace {

namespace fs = std::filesystem;
using feedserver::Response;
using framework::updater::testing::FeedFixture;

struct Events {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> sent;
  std::vector<std::pair<fs::path, std::vector<std::string>>> restarts;
  std::vector<std::pair<std::string, std::string>> copy() {
    std::lock_guard lock(mutex);
    return sent;
  }
  std::vector<std::string> payloads(const std::string& name) {
    std::vector<std::string> out;
    for (auto& [event, payload] : copy())
      if (event == name) out.push_back(payload);
    return out;
  }
};

class UpdateModule : public FeedFixture {
 protected:
  void SetUp() override {
    FeedFixture::SetUp();
    state_ = std::make_shared<UpdateState>();
    data_ = folder_ / "data";
  }
  UpdateEnvironment env() {
    UpdateEnvironment e;
    e.executor = io_.get_executor();
    e.settings = settings();
    e.current_version = "0.2.2";
    e.options = options();
    e.data_dir = data_;
    e.running_program = program_;
    e.args = args_;
    auto events = events_;
    e.emit = [events](std::string_view event, std::string payload) {
      std::lock_guard lock(events->mutex);
      events->sent.emplace_back(std::string(event), std::move(payload));
    };
    // Noted among the events, with where `current` leads at that moment.
    e.installed = [events, current = data_ / "versions/current"] {
      std::error_code ec;
      const std::string link = fs::read_symlink(current, ec).string();
      std::lock_guard lock(events->mutex);
      events->sent.emplace_back("(installed)", link);
    };
    e.restart = [events](fs::path program, std::vector<std::string> args) {
      std::lock_guard lock(events->mutex);
      events->restarts.emplace_back(std::move(program), std::move(args));
    };
    return e;
  }
  // versions/0.2.2/bin/zavel-remote is the running program.
  void install_layout() {
    program_ = data_ / "versions/0.2.2/bin/zavel-remote";
    fs::create_directories(program_.parent_path());
    std::ofstream(program_) << "0.2.2";
    fs::permissions(program_, fs::perms::owner_all);
    fs::create_directory_symlink("0.2.2", data_ / "versions/current");
  }
  void offer(const std::string& version, const std::string& archive, const std::string& signature,
             const std::string& extra = "") {
    server_->set("/release.tar.gz", Response::of(200, archive));
    server_->set("/latest.json",
                 Response::of(200, R"({"version":")" + version + R"(")" + extra +
                                       R"(,"platforms":{"linux-x86_64-tar":{"url":")" +
                                       server_->url("/release.tar.gz") + R"(","signature":")" + signature + R"("}}})"));
  }
  CommandAnswer check() { return run(check_update(env(), *state_)); }
  CommandAnswer install() { return run(install_update(env(), *state_)); }
  std::optional<framework::updater::PendingUpdate> pending() { return run(state_->copy()); }

  std::shared_ptr<UpdateState> state_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  fs::path data_;
  fs::path program_ = "/usr/bin/zavel-remote";
  std::vector<std::string> args_;
};

TEST_F(UpdateModule, FoundReleaseIsStoredLoggedAndAnnounced) {
  LogCapture log(log::kUpdate);
  offer("v0.3.0", "bytes", "c2ln", R"(,"notes":"Novidades","pub_date":"2025-03-01T09:05:07Z")");
  auto answer = check();
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string info =
      R"({"version":"0.3.0","current":"0.2.2","notes":"Novidades","date":"2025-03-01 9:05:07.0 +00:00:00"})";
  EXPECT_EQ(*answer, info);
  EXPECT_EQ(events_->payloads("update-available"), std::vector<std::string>{info});
  EXPECT_EQ(log.matching(spdlog::level::info, "atualização disponível"),
            std::vector<std::string>{"atualização disponível: 0.2.2 -> 0.3.0"});
  ASSERT_TRUE(pending().has_value());
  EXPECT_EQ(pending()->version, "0.3.0");

  // The same release again: stored and announced again; without notes and date they are null.
  offer("0.3.0", "bytes", "c2ln");
  ASSERT_TRUE(check().ok());
  EXPECT_EQ(events_->payloads("update-available").back(), R"({"version":"0.3.0","current":"0.2.2","notes":null,"date":null})");
}

TEST_F(UpdateModule, OverlappingStoresAndCopiesSeeWholeValues) {
  // Many tasks on the runtime's two threads store and copy at once; every copy is one of the
  // stored values, whole, and the last store is what stays.
  auto copies = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  auto state = state_;
  auto work = [state, copies, mutex](int i) -> boost::asio::awaitable<void> {
    framework::updater::PendingUpdate p;
    p.version = "0.3." + std::to_string(i);
    p.download_url = "https://127.0.0.1/" + std::to_string(i);
    co_await state->store(std::move(p));
    auto seen = co_await state->copy();
    std::lock_guard lock(*mutex);
    copies->push_back(seen->version.substr(4) == seen->download_url.substr(18) ? "whole" : "torn");
  };
  std::vector<std::future<void>> done;
  for (int i = 0; i < 50; ++i) done.push_back(boost::asio::co_spawn(io_, work(i), boost::asio::use_future));
  for (auto& f : done) ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(*copies, std::vector<std::string>(50, "whole"));
}

TEST_F(UpdateModule, NothingNewerOrAFailureKeepsWhatWasPending) {
  offer("0.3.0", "bytes", "c2ln");
  ASSERT_TRUE(check().ok());
  const auto announced = events_->copy().size();
  LogCapture log(log::kUpdate);
  for (const Response& r : {Response::of(204), Response::of(200, R"({"version":"0.2.2"})")}) {
    server_->set("/latest.json", r);
    auto answer = check();
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "null");
  }
  server_->set("/latest.json", Response::of(500));
  auto failed = check();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "o servidor de atualizações respondeu com o status 500");
  EXPECT_EQ(events_->copy().size(), announced);
  EXPECT_TRUE(log.lines().empty());
  ASSERT_TRUE(pending().has_value());
  EXPECT_EQ(pending()->version, "0.3.0");
}

TEST_F(UpdateModule, PeriodicCheckWaitsThenChecksAfterEachEnd) {
  LogCapture log(log::kUpdate, spdlog::level::warn);
  server_->set("/latest.json", Response::of(503));
  // The test clock: records each wait and how many checks had been made by then.
  struct Wait {
    std::chrono::milliseconds delay;
    std::size_t checks_before;
  };
  auto waits = std::make_shared<std::vector<Wait>>();
  auto* server = server_.get();
  Sleep clock = [waits, server](std::chrono::milliseconds delay) -> boost::asio::awaitable<bool> {
    waits->push_back({delay, server->requests().size()});
    co_return waits->size() < 4;
  };
  run(update_check_task(env(), state_, UpdateTimings{}, clock));
  ASSERT_EQ(waits->size(), 4u);
  const std::chrono::milliseconds expected[] = {std::chrono::seconds(8), std::chrono::seconds(600),
                                                std::chrono::seconds(600), std::chrono::seconds(600)};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*waits)[i].delay, expected[i]);
    EXPECT_EQ((*waits)[i].checks_before, i);  // no check before the first wait, one after each
  }
  EXPECT_EQ(log.matching(spdlog::level::warn, "verificação de atualização: "),
            std::vector<std::string>(3, "verificação de atualização: o servidor de atualizações respondeu com o status 503"));
}

TEST_F(UpdateModule, PeriodicCheckGoesOnPastAStalledFeed) {
  Response stalled = Response::of(200, "{}");
  stalled.stall = Response::Stall::Head;
  server_->set("/latest.json", stalled);
  LogCapture log(log::kUpdate, spdlog::level::warn);
  auto rounds = std::make_shared<int>(0);
  Sleep clock = [rounds](std::chrono::milliseconds) -> boost::asio::awaitable<bool> { co_return ++*rounds < 3; };
  run(update_check_task(env(), state_, UpdateTimings{}, clock));
  EXPECT_EQ(log.matching(spdlog::level::warn, "verificação de atualização: o servidor 127.0.0.1 parou de responder").size(), 2u);
}

TEST_F(UpdateModule, InstallNeedsAPendingUpdateAndAnUpdatableInstallation) {
  auto nothing = install();
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ(nothing.error(), kNothingPending);
  EXPECT_TRUE(events_->copy().empty());

  offer("0.3.0", "bytes", sign("bytes"));
  ASSERT_TRUE(check().ok());
  auto elsewhere = install();  // the program runs from /usr/bin
  ASSERT_FALSE(elsewhere.ok());
  EXPECT_TRUE(elsewhere.error().starts_with(framework::updater::kNotInstalledByUpdater)) << elsewhere.error();
  for (const auto& r : server_->requests()) EXPECT_NE(r.target, "/release.tar.gz");  // nothing downloaded
}

TEST_F(UpdateModule, InstallDownloadsVerifiesSwitchesAndRestarts) {
  install_layout();
  args_ = {"--minimized", "--headless", "127.0.0.1:0"};  // started at log-in
  using namespace framework::updater::testing;
  const Bytes archive = tar_gz({file("bin/zavel-remote", "0.3.0", 0755)});
  const std::string bytes(archive.begin(), archive.end());
  offer("0.3.0", bytes, sign(bytes));
  ASSERT_TRUE(check().ok());
  auto answer = install();
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto progress = events_->payloads("update-progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), R"({"received":)" + std::to_string(bytes.size()) + R"(,"total":)" +
                                 std::to_string(bytes.size()) + "}");
  EXPECT_EQ(events_->payloads("update-installed"), std::vector<std::string>{"null"});
  // What follows the new version is brought up to date once `current` leads to it.
  EXPECT_EQ(events_->payloads("(installed)"), std::vector<std::string>{"0.3.0"});
  const auto sent = events_->copy();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].first, "(installed)");
  EXPECT_EQ(sent.back().first, "update-installed");
  ASSERT_EQ(events_->restarts.size(), 1u);
  EXPECT_EQ(events_->restarts[0].first, fs::canonical(data_ / "versions") / "0.3.0/bin/zavel-remote");
  // The new version comes up in sight: the user asked for it in a visible window.
  EXPECT_EQ(events_->restarts[0].second, (std::vector<std::string>{"--headless", "127.0.0.1:0"}));
  EXPECT_EQ(fs::read_symlink(data_ / "versions/current"), "0.3.0");
  EXPECT_TRUE(pending().has_value());  // installing copies, it does not take
}

TEST_F(UpdateModule, FailedInstallLeavesEverythingAndCanBeTriedAgain) {
  install_layout();
  using namespace framework::updater::testing;
  const Bytes archive = tar_gz({file("bin/zavel-remote", "0.3.0", 0755)});
  const std::string bytes(archive.begin(), archive.end());
  const auto other = framework::updater::generate_secret_key();
  offer("0.3.0", bytes, sign(bytes, &other));
  ASSERT_TRUE(check().ok());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto answer = install();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), framework::updater::kDifferentKey);
  }
  std::size_t downloads = 0;
  for (const auto& r : server_->requests()) downloads += r.target == "/release.tar.gz";
  EXPECT_EQ(downloads, 2u);  // each attempt from the beginning
  EXPECT_TRUE(events_->payloads("update-installed").empty());
  EXPECT_TRUE(events_->payloads("(installed)").empty());
  EXPECT_TRUE(events_->restarts.empty());
  EXPECT_EQ(fs::read_symlink(data_ / "versions/current"), "0.2.2");
  EXPECT_FALSE(fs::exists(data_ / "versions/0.3.0"));
  EXPECT_TRUE(pending().has_value());

  // A 404 from the download server.
  server_->set("/release.tar.gz", Response::of(404, "nada"));
  auto missing = install();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Download request failed with status: 404");
}

TEST(RestartArguments, DropOnlyTheMinimizedStart) {
  using Args = std::vector<std::string>;
  const std::pair<Args, Args> rows[] = {
      {{}, {}},
      {{"--minimized"}, {}},
      {{"--minimized", "--headless", "127.0.0.1:0"}, {"--headless", "127.0.0.1:0"}},
      {{"--headless", "127.0.0.1:0", "--minimized", "--minimized"}, {"--headless", "127.0.0.1:0"}},
      // Only the exact word: look-alikes and other words stay, in their order.
      {{"--minimized=1", "--MINIMIZED", "-minimized", "", "x"},
       {"--minimized=1", "--MINIMIZED", "-minimized", "", "x"}},
  };
  for (const auto& [given, kept] : rows) EXPECT_EQ(restart_arguments(given), kept);
}

}  // namespace
}  // namespace zr::shell::update
