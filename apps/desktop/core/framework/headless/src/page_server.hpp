#pragma once
// The loopback HTTP + WebSocket server behind the headless backend. It knows nothing of the
// application: windows come from a WindowTable, files and the seam script from a PageContent, and
// every seam message goes to a PageHost. Runs on the shared runtime; safe to call from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address.hpp>

#include "page_content.hpp"
#include "routes.hpp"
#include "window_table.hpp"
#include "zr/base/result.hpp"

namespace zr::framework::headless {

struct ServerLimits {
  // Largest seam message a page may send.
  std::size_t max_message_bytes = 16u << 20;
  // A page that lets more than this pile up unread is disconnected rather than held in memory.
  std::size_t max_pending_bytes = 64u << 20;
  // HTTP and WebSocket connections open at once; more are closed as they arrive.
  std::size_t max_connections = 128;
  // Of those, how many may not yet have shown the run's token or cookie in a whole request;
  // a newer one pushes out the one that has waited longest. Idle connections of another local
  // process then fill at most this part, and the program's own pages always find room.
  std::size_t max_waiting_connections = 32;
  // How long a new connection may take to send its first whole request.
  std::chrono::milliseconds first_request_timeout{5000};
  // How long a later request (or an idle kept-alive connection of our pages) may take.
  std::chrono::milliseconds request_timeout{30000};
  // Our pages send small GET requests. A request line with headers above the first limit is
  // answered 431, a body above the second 413, anything else the reader refuses 400.
  std::uint32_t max_header_bytes = 16 * 1024;
  std::uint64_t max_body_bytes = 64 * 1024;
  // After such an answer, what the client still sends is read and dropped this long before
  // the connection closes, so that the answer is not lost to a reset.
  std::chrono::milliseconds close_linger{1000};
};

// Receives what the pages send. Called on the runtime's threads.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // One seam text from the page of window `label`; `reply` (callable once, from any thread)
  // sends the answer back on the same socket.
  virtual void page_message(const std::string& label, std::string text, std::function<void(std::string)> reply) = 0;
  // A page of window `label` opened its seam: a new document runs there.
  virtual void page_connected(const std::string& label) = 0;
};

struct ServerState;

class PageServer {
 public:
  static Result<std::unique_ptr<PageServer>> start(const boost::asio::any_io_executor& executor,
                                                   const boost::asio::ip::address& address, std::uint16_t port,
                                                   std::shared_ptr<const WindowTable> windows,
                                                   std::shared_ptr<const PageContent> content,
                                                   std::shared_ptr<PageHost> host, ServerLimits limits = {});
  explicit PageServer(std::shared_ptr<ServerState> state);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  const RouteSecrets& secrets() const;
  std::uint16_t port() const;
  // Sends a text to the open page of window `label`; lost when none is open.
  void send(const std::string& label, std::string text) const;
  // Sends `last_text` to the window's page, then closes its socket.
  void close_page(const std::string& label, std::string last_text) const;
  // Closes the listener and every connection. Idempotent.
  void stop();

 private:
  std::shared_ptr<ServerState> state_;
};

}  // namespace zr::framework::headless
