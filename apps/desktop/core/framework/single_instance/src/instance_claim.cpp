/*
 * Repeats two attempts until one succeeds or time runs out: win the lock and become the primary,
 * or get the holder to accept the handover. The message is encoded before the lock is tried, so
 * arguments that cannot be sent stop even a first start. Errors from the lock or the listener end
 * the loop at once, and only a failed hand-over is retried.
 */
#include "instance_claim.hpp"

#include <thread>

#include "handover_client.hpp"
#include "instance_lock.hpp"

namespace zr::framework::single_instance {

Result<Claim> claim_instance(ClaimOptions options) {
  auto message = encode_handover(options.handover);
  if (!message) return fail(message.error());
  const auto deadline = std::chrono::steady_clock::now() + options.settle_time;
  Status last_try;
  // The body runs at least once, so a settle_time of zero still makes one attempt and last_try
  // holds a real error after the loop.
  do {
    auto lock = try_lock(options.paths.lock);
    if (!lock) return fail(lock.error());
    if (lock->has_value()) {
      auto listener = HandoverListener::start(options.paths.socket, options.context, options.on_handover,
                                              options.listener);
      if (!listener) return fail(listener.error());
      return Claim(std::make_unique<PrimaryInstance>(std::move(**lock), std::move(listener.value())));
    }
    last_try = hand_over(options.paths.socket, message.value(), options.listener.peer_uid, options.answer_timeout);
    if (last_try) return Claim(HandedOver{});
    // The holder may still be starting (not listening yet) or have just died (lock free next
    // time): try again for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return fail("outra instância já está em execução mas não respondeu", last_try.error().describe());
}

}  // namespace zr::framework::single_instance
