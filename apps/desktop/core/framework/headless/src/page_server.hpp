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
  // How long one HTTP request (or an idle kept-alive connection) may take.
  std::chrono::milliseconds request_timeout{30000};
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
