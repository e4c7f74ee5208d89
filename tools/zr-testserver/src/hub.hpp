#pragma once
// The signal server's state and rules, independent of the stream type. Runs only on the
// server's single I/O thread, except the counters and the log of received texts.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::testserver::detail {

class Peer {
 public:
  virtual ~Peer() = default;
  virtual void send(std::string text) = 0;  // queued; a full queue drops the connection
  virtual void drop() = 0;                  // TCP close
  virtual void close() = 0;                 // WebSocket closing handshake
  std::string device_id;                    // empty until registered
};

class Hub {
 public:
  Hub(std::string relay_addr, std::optional<std::string> error_message)
      : relay_addr_(std::move(relay_addr)), error_message_(std::move(error_message)) {}

  void add(const std::shared_ptr<Peer>& peer);
  void remove(Peer* peer);
  void on_text(const std::shared_ptr<Peer>& peer, const std::string& text);

  void drop_all();
  void close_all();
  void send_to_all(const std::string& text);
  void clear();

  std::atomic<bool> silent{false};  // read everything, write nothing at all
  std::atomic<std::size_t> accepted{0};
  std::vector<std::string> received() const;
  std::vector<std::string> online() const;

 private:
  struct Known {
    std::optional<std::string> alias;
    std::string public_key;
  };
  void reply(Peer& peer, const nlohmann::json& msg);
  void error(Peer& peer, const char* code, const std::string& message);
  std::shared_ptr<Peer> find_online(const std::string& device_id) const;

  std::string relay_addr_;
  std::optional<std::string> error_message_;  // replaces every error's own text when set
  bool quiet_ = false;  // `silent` as it was when the text being handled arrived
  std::set<std::shared_ptr<Peer>> peers_;
  std::map<std::string, std::weak_ptr<Peer>> online_;
  std::map<std::string, Known> known_;
  mutable std::mutex mutex_;  // guards received_ and the online list copy
  std::vector<std::string> received_;
  std::vector<std::string> online_copy_;
};

}  // namespace zr::testserver::detail
