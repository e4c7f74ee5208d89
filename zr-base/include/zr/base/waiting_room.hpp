#pragma once
// The loopback listeners' connections that have not yet shown they belong to one of our pages
// (no authentication yet, no whole request yet). Any local process can open such connections,
// so only a few may wait at once: a newcomer beyond that pushes out the one that has waited
// longest. Idle connections renewed by another process then cannot keep our own pages out;
// they would have to arrive faster than a page authenticates, which takes milliseconds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zr {

class WaitingRoom {
  struct Shared;

 public:
  // `capacity` below 1 counts as 1.
  explicit WaitingRoom(std::size_t capacity);

  // One connection's place; it leaves when the connection has shown it belongs, or ends.
  class Place {
   public:
    Place() = default;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { leave(); }
    // Idempotent; a place that was pushed out has already left.
    void leave();

   private:
    friend class WaitingRoom;
    Place(std::weak_ptr<Shared> shared, std::uint64_t id) : shared_(std::move(shared)), id_(id) {}
    std::weak_ptr<Shared> shared_;
    std::uint64_t id_ = 0;
  };

  // A place for a new connection. When the room is full, the longest-waiting connection's
  // `push_out` runs first (on the caller's thread, with no lock held); it must close that
  // connection from any thread, as a post onto its strand does.
  Place enter(std::function<void()> push_out);
  std::size_t waiting() const;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace zr
