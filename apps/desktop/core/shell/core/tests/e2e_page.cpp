#include "e2e_page.hpp"

#include <turbojpeg.h>

#include <cstring>
#include <deque>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace zr::session::e2e {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

bool PageView::has_status(const std::string& state, const std::string& message) const {
  for (const auto& s : statuses) {
    if (s["state"] == state && s["message"] == message) return true;
  }
  return false;
}

bool PageView::has_text(const json& value) const {
  for (const auto& t : texts) {
    if (t == value) return true;
  }
  return false;
}

namespace {

std::uint32_t le32(const std::string& data, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

// Decodes one frame message onto the canvas; false when it does not decode or fit.
bool compose(Canvas& canvas, const std::string& data, bool& keyframe) {
  if (data.size() < 22 || data[0] != 2) return false;
  keyframe = data[1] == 1;
  const std::uint32_t x = le32(data, 6), y = le32(data, 10), w = le32(data, 14), h = le32(data, 18);
  tjhandle handle = tjInitDecompress();
  if (!handle) return false;
  int jw = 0, jh = 0, sub = 0, space = 0;
  const auto* jpeg = reinterpret_cast<const unsigned char*>(data.data() + 22);
  const auto size = static_cast<unsigned long>(data.size() - 22);
  bool ok = tjDecompressHeader3(handle, jpeg, size, &jw, &jh, &sub, &space) == 0 &&
            static_cast<std::uint32_t>(jw) == w && static_cast<std::uint32_t>(jh) == h && x + w <= canvas.width &&
            y + h <= canvas.height;
  if (ok) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    ok = tjDecompress2(handle, jpeg, size, pixels.data(), jw, 0, jh, TJPF_BGRX, 0) == 0;
    for (std::uint32_t row = 0; ok && row < h; ++row) {
      std::memcpy(&canvas.bgrx[((y + row) * static_cast<std::size_t>(canvas.width) + x) * 4],
                  &pixels[static_cast<std::size_t>(row) * w * 4], static_cast<std::size_t>(w) * 4);
    }
  }
  tjDestroy(handle);
  return ok;
}

}  // namespace

// Everything here runs on the page's own thread, which ends before the object goes: handlers
// and coroutines refer to it by plain pointer, and whatever is left queued is destroyed with it.
struct ScriptedPage::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  std::deque<std::string> outbox;
  bool writing = false;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable changed;
  PageView state;

  void record(bool text, std::string data) {
    std::lock_guard lock(mutex);
    if (text) {
      json value = json::parse(data, nullptr, false);
      if (value.is_object() && value.value("t", "") == "status") state.statuses.push_back(value);
      state.texts.push_back(std::move(value));
      // The active monitor's size, from Ready, sets up the canvas.
      const json& last = state.texts.back();
      if (last.is_object() && last.contains("Ready")) {
        const json& ready = last["Ready"];
        for (const auto& m : ready["monitors"]) {
          if (m["id"] == ready["active"]) {
            state.canvas.width = m["w"];
            state.canvas.height = m["h"];
            state.canvas.bgrx.assign(static_cast<std::size_t>(state.canvas.width) * state.canvas.height * 4, 0);
          }
        }
      }
    } else {
      bool keyframe = false;
      if (compose(state.canvas, data, keyframe)) {
        ++state.frames;
        if (keyframe) ++state.keyframes;
      } else {
        ++state.bad_frames;
      }
    }
    changed.notify_all();
  }

  asio::awaitable<void> run(std::uint16_t port, std::string auth) {
    try {
      co_await ws.next_layer().async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                             asio::use_awaitable);
      co_await ws.async_handshake("127.0.0.1", "/", asio::use_awaitable);
      ws.text(true);
      co_await ws.async_write(asio::buffer(auth), asio::use_awaitable);
      for (;;) {
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, asio::use_awaitable);
        record(ws.got_text(), beast::buffers_to_string(buffer.data()));
      }
    } catch (const std::exception&) {
    }
    std::lock_guard lock(mutex);
    state.closed = true;
    changed.notify_all();
  }

  asio::awaitable<void> drain() {
    writing = true;
    try {
      while (!outbox.empty()) {
        std::string text = std::move(outbox.front());
        outbox.pop_front();
        ws.text(true);
        co_await ws.async_write(asio::buffer(text), asio::use_awaitable);
      }
    } catch (const std::exception&) {
      outbox.clear();
    }
    writing = false;
  }
};

ScriptedPage::ScriptedPage(std::uint16_t port, const std::string& token, const std::string& session_id)
    : impl_(std::make_unique<Impl>()) {
  asio::co_spawn(impl_->io, impl_->run(port, "auth " + token + " " + session_id), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

ScriptedPage::~ScriptedPage() {
  close();
  // A bridge that does not answer the close in time is cut off here.
  if (!wait([](const PageView& v) { return v.closed; }, std::chrono::seconds(3))) {
    asio::post(impl_->io, [impl = impl_.get()] {
      boost::system::error_code ec;
      impl->ws.next_layer().close(ec);
    });
  }
  impl_->thread.join();
}

void ScriptedPage::send(std::string text) {
  asio::post(impl_->io, [impl = impl_.get(), text = std::move(text)]() mutable {
    impl->outbox.push_back(std::move(text));
    if (!impl->writing) asio::co_spawn(impl->io, impl->drain(), asio::detached);
  });
}

void ScriptedPage::close() {
  asio::post(impl_->io, [impl = impl_.get()] {
    if (!impl->ws.is_open()) return;
    impl->ws.async_close(websocket::close_code::normal, [](boost::system::error_code) {});
  });
}

bool ScriptedPage::wait(const std::function<bool(const PageView&)>& done, std::chrono::milliseconds bound) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, bound, [&] { return done(impl_->state); });
}

PageView ScriptedPage::view() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

}  // namespace zr::session::e2e
