#pragma once
// The viewer window's page, played by a script: a WebSocket client on the bridge that
// authenticates for one session, keeps every text it receives, decodes and composes the
// pictures, and sends the page's texts. It runs on a thread of its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr::session::e2e {

// The picture as the page composes it: BGRX pixels of the active monitor.
struct Canvas {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgrx;
};

struct PageView {
  std::vector<nlohmann::json> texts;     // every text, in order, parsed
  std::vector<nlohmann::json> statuses;  // the {"t":"status"} ones
  std::size_t frames = 0;
  std::size_t keyframes = 0;
  std::size_t bad_frames = 0;  // frame messages that did not decode or fit
  Canvas canvas;
  bool closed = false;  // the bridge closed the connection

  bool has_status(const std::string& state, const std::string& message) const;
  bool has_text(const nlohmann::json& value) const;
};

class ScriptedPage {
 public:
  // Connects to the bridge at 127.0.0.1:`port` and sends "auth {token} {session_id}".
  ScriptedPage(std::uint16_t port, const std::string& token, const std::string& session_id);
  ~ScriptedPage();
  ScriptedPage(const ScriptedPage&) = delete;
  ScriptedPage& operator=(const ScriptedPage&) = delete;

  void send(std::string text);
  // Closes the WebSocket as a closed window would.
  void close();

  // Waits at most `bound` for `done` over what the page has seen; the last state either way.
  bool wait(const std::function<bool(const PageView&)>& done, std::chrono::milliseconds bound);
  PageView view() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::session::e2e
