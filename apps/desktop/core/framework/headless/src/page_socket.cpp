// A window page's seam socket: the WebSocket handshake, one reader that hands each text to the
// page host, and one writer that sends the queued replies and events in order. A Beast read
// cannot be cancelled without closing the stream, so the reader is never raced against anything;
// the socket is closed when either side ends.
#include <deque>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "server_tasks.hpp"
#include "zr/base/log.hpp"

namespace zr::framework::headless {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kLogTarget = "zavel_remote_lib::headless";

class SeamSocket final : public PageSocket, public std::enable_shared_from_this<SeamSocket> {
 public:
  SeamSocket(tcp::socket socket, std::size_t max_pending)
      : ws(std::move(socket)), wake(ws.get_executor(), 1), max_pending_(max_pending) {}

  void send(std::string text) override { queue(std::move(text), false); }
  void finish(std::string last_text) override { queue(std::move(last_text), true); }
  void drop() override {
    asio::post(ws.get_executor(), [self = shared_from_this()] { self->close_stream(); });
  }

  // On the socket's strand.
  void close_stream() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    wake.close();
    error_code ignored;
    beast::get_lowest_layer(ws).close(ignored);
  }

  // The next text to write, or nothing when the queue is empty. `closing` then says whether the
  // socket should close now.
  std::optional<std::string> next(bool& closing) {
    std::lock_guard lock(mutex_);
    closing = finishing_;
    if (outbox_.empty()) return std::nullopt;
    std::string text = std::move(outbox_.front());
    outbox_.pop_front();
    pending_bytes_ -= text.size();
    return text;
  }

  websocket::stream<tcp::socket> ws;
  // Signals the writer that the queue holds something; closed when the socket ends.
  asio::experimental::concurrent_channel<void(error_code)> wake;

 private:
  void queue(std::string text, bool last) {
    bool overflow = false;
    {
      std::lock_guard lock(mutex_);
      if (ended_ || finishing_) return;
      if (pending_bytes_ + text.size() > max_pending_) {
        overflow = true;
      } else {
        pending_bytes_ += text.size();
        outbox_.push_back(std::move(text));
        finishing_ = last;
      }
    }
    if (overflow) {
      log::get(kLogTarget)->warn("página sem janelas não lê suas mensagens; conexão encerrada");
      drop();
      return;
    }
    wake.try_send(error_code{});  // a full channel already holds a wake-up
  }

  const std::size_t max_pending_;
  std::mutex mutex_;
  std::deque<std::string> outbox_;
  std::size_t pending_bytes_ = 0;
  bool finishing_ = false;
  bool ended_ = false;
};

asio::awaitable<void> read_page(std::shared_ptr<ServerState> state, std::shared_ptr<SeamSocket> page, std::string label) {
  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [ec, size] = co_await page->ws.async_read(buffer, kTuple);
    (void)size;
    if (ec) break;  // closed by either side, or too large a message
    if (!page->ws.got_text()) continue;
    state->host->page_message(label, beast::buffers_to_string(buffer.data()),
                              [weak = std::weak_ptr<SeamSocket>(page)](std::string reply) {
                                if (auto p = weak.lock()) p->send(std::move(reply));
                              });
  }
  page->close_stream();
}

}  // namespace

asio::awaitable<void> run_page_socket(std::shared_ptr<ServerState> state, tcp::socket socket, std::string upgrade_request,
                                      std::string label, ConnectionSlot slot) {
  auto page = std::make_shared<SeamSocket>(std::move(socket), state->limits.max_pending_bytes);
  slot.set_closer([weak = std::weak_ptr<SeamSocket>(page)] {
    if (auto p = weak.lock()) p->drop();
  });
  page->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  page->ws.read_message_max(state->limits.max_message_bytes);
  auto [accept_ec] = co_await page->ws.async_accept(asio::buffer(upgrade_request), kTuple);
  if (accept_ec) co_return;

  std::shared_ptr<PageSocket> replaced;
  if (!state->register_page(label, page, replaced)) co_return;
  if (replaced) replaced->drop();  // the window's earlier document is gone
  if (!state->routes.has_window(label)) {
    page->drop();  // the window closed while its socket opened
    co_return;
  }
  state->host->page_connected(label);
  asio::co_spawn(page->ws.get_executor(), read_page(state, page, label), asio::detached);

  for (;;) {
    auto [wake_ec] = co_await page->wake.async_receive(kTuple);
    if (wake_ec) break;  // the socket ended
    bool closing = false;
    bool failed = false;
    while (auto text = page->next(closing)) {
      page->ws.text(true);
      auto [write_ec, written] = co_await page->ws.async_write(asio::buffer(*text), kTuple);
      (void)written;
      if (write_ec) {
        failed = true;
        break;
      }
    }
    if (failed) break;
    if (closing) {
      co_await page->ws.async_close(websocket::close_code::normal, kTuple);
      break;
    }
  }
  page->close_stream();
  state->unregister_page(label, page.get());
}

}  // namespace zr::framework::headless
