// The claim inside one process: the first claim listens, a claim from another thread (a separate
// lock description, as another process would have) hands over to it.
#include "instance_claim.hpp"

#include <fcntl.h>

#include <future>

#include <gtest/gtest.h>

#include "instance_lock.hpp"
#include "loop_support.hpp"

namespace zr::framework::single_instance {
namespace {

using testing::spin_until;
using testing::TempFolder;
using namespace std::chrono_literals;

// Each test gets its own folder, and so its own lock and socket. The handover callback captures
// the fixture and appends to received_, so a primary must not outlive the test body that holds it.
class InstanceClaimTest : public ::testing::Test {
 protected:
  ClaimOptions options(Handover handover = {"/", {}}) {
    ClaimOptions o;
    o.paths = instance_paths(folder_.path(), "app").value();
    o.handover = std::move(handover);
    o.on_handover = [this](Handover h) { received_.push_back(std::move(h)); };
    o.settle_time = 300ms;
    o.answer_timeout = 2s;
    return o;
  }

  // The first claim answers from this thread's main context, so the second one has to wait on
  // another thread while spin_until dispatches here. Claiming on this thread would leave nobody to
  // answer it.
  Result<Claim> claim_from_thread(ClaimOptions o) {
    auto result = std::async(std::launch::async, [&] { return claim_instance(std::move(o)); });
    spin_until([&] { return result.wait_for(0s) == std::future_status::ready; }, 10s);
    // get() waits for the thread even if the spin ran out of time, so the lambda's reference to
    // `o` stays valid for as long as it is used.
    return result.get();
  }

  TempFolder folder_;
  std::vector<Handover> received_;
};

TEST_F(InstanceClaimTest, TheFirstListensAndTheSecondHandsOver) {
  auto first = claim_instance(options());
  ASSERT_TRUE(first) << first.error().describe();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PrimaryInstance>>(first.value()));

  auto second = claim_from_thread(options(Handover{"/home/ana", {"--minimized"}}));
  ASSERT_TRUE(second) << second.error().describe();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second.value()));
  // Nothing spins the loop after the claim returned, so the callback must already have run by
  // then, and exactly once.
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], (Handover{"/home/ana", {"--minimized"}}));
}

TEST_F(InstanceClaimTest, LockAndSocketAreCloseOnExec) {
  auto first = claim_instance(options());
  ASSERT_TRUE(first);
  const auto& primary = std::get<0>(first.value());
  // A descriptor surviving exec would keep the lock held inside the new image, which would then
  // find the instance already taken.
  EXPECT_TRUE(::fcntl(primary->lock_fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(primary->listening_fd(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(InstanceClaimTest, WhenThePrimaryGoesTheNextStartIsPrimary) {
  auto first = claim_instance(options());
  ASSERT_TRUE(first);
  // Replacing the variant's value destroys the PrimaryInstance it owned.
  first.value() = HandedOver{};  // the first instance ends
  auto next = claim_from_thread(options());
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PrimaryInstance>>(next.value()));
}

TEST_F(InstanceClaimTest, AHolderThatNeverListensIsAnErrorAfterTheSettleTime) {
  // Takes only the lock, with no socket behind it; `held` keeps it until the end of the test.
  auto held = try_lock(options().paths.lock);
  ASSERT_TRUE(held && held->has_value());
  auto claim = claim_from_thread(options());
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().message, "outra instância já está em execução mas não respondeu");
}

TEST_F(InstanceClaimTest, ArgumentsThatCannotTravelAreAnErrorBeforeAnythingIsTaken) {
  auto claim = claim_instance(options(Handover{"/", {std::string("a\0b", 3)}}));
  ASSERT_FALSE(claim);
  // No lock file means the message was rejected before the lock was even opened.
  EXPECT_FALSE(std::filesystem::exists(options().paths.lock));
}

TEST_F(InstanceClaimTest, ALockFileReplacedByASymbolicLinkIsNotFollowed) {
  const auto paths = options().paths;
  // The link dangles on purpose: an open that followed it and created the file would make
  // "elsewhere" appear, which the last check rules out.
  std::filesystem::create_symlink(folder_.path() / "elsewhere", paths.lock);
  auto claim = claim_instance(options());
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().message, "não foi possível abrir o arquivo de trava");
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "elsewhere"));
}

}  // namespace
}  // namespace zr::framework::single_instance
