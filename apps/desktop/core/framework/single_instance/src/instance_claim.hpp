#pragma once
// One start's question "am I the first?": take the lock and listen, or hand over to the instance
// that holds it. A socket left by a crashed instance (lock free, socket there) is replaced; a
// first instance that is still starting (lock held, not yet listening) is waited for a moment.
#include <glib.h>

#include <chrono>
#include <memory>
#include <variant>

#include "handover_listener.hpp"
#include "handover_message.hpp"
#include "instance_paths.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::single_instance {

// The first instance: holds the lock and listens until it goes (socket removed, then lock freed).
class PrimaryInstance {
 public:
  PrimaryInstance(UniqueFd lock, std::unique_ptr<HandoverListener> listener)
      : lock_(std::move(lock)), listener_(std::move(listener)) {}
  int lock_fd() const { return lock_.get(); }
  int listening_fd() const { return listener_->listening_fd(); }

 private:
  UniqueFd lock_;  // declared first: released last
  std::unique_ptr<HandoverListener> listener_;
};

// This start gave its arguments to the running instance: it should exit with code 0.
struct HandedOver {};

using Claim = std::variant<std::unique_ptr<PrimaryInstance>, HandedOver>;

struct ClaimOptions {
  InstancePaths paths;
  Handover handover;                  // what this start hands over if it is not the first
  GMainContext* context = nullptr;    // where the first instance serves later starts
  HandoverListener::OnHandover on_handover;
  ListenerOptions listener;
  std::chrono::milliseconds answer_timeout{5000};  // one hand-over's whole exchange
  std::chrono::milliseconds settle_time{3000};     // how long a lock holder may take to listen
};

Result<Claim> claim_instance(ClaimOptions options);

}  // namespace zr::framework::single_instance
