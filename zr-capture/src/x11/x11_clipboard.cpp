// The CLIPBOARD selection on X11. One thread owns the display connection and a hidden window:
// it takes the selection on write_text and answers other programs' requests for as long as
// the object lives, and it runs our own reads as conversions into a property of its window.
// Callers hand it commands and wait (bounded) for the answer.
#include "zr/capture/x11_clipboard.hpp"  // before Xlib, which defines Status

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <X11/Xatom.h>

#include "x11/xlib_support.hpp"
#include "zr/base/unique_fd.hpp"

namespace zr::capture::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Texts above this size are served in INCR steps of this size; it stays well below the core
// protocol's request limit on every server.
constexpr std::size_t kChunkBytes = 256 * 1024;

const char* const kNoText = "a área de transferência não contém texto";
const char* const kTooLarge = "texto grande demais na área de transferência";
const char* const kNoAnswer = "a área de transferência não respondeu";
const char* const kLost = "conexão com o display perdida";
const char* const kClosed = "área de transferência fechada";

// A property read with XGetWindowProperty, freed with XFree.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  bool ok = false;

  ~Property() {
    if (data) XFree(data);
  }
  std::size_t byte_size() const { return format == 0 ? 0 : items * static_cast<std::size_t>(format / 8); }
};

// Reads up to `max_bytes` (rounded up to 32-bit units) of a property, deleting it when asked.
void read_property(Display* display, Window window, Atom property, std::size_t max_bytes, bool remove,
                   Property& out) {
  const long units = static_cast<long>(max_bytes / 4 + 1);
  out.ok = XGetWindowProperty(display, window, property, 0, units, remove ? True : False, AnyPropertyType,
                              &out.type, &out.format, &out.items, &out.bytes_after, &out.data) == Success;
}

class X11Clipboard final : public Clipboard {
 public:
  X11Clipboard(std::unique_ptr<Connection> connection, ClipboardLimits limits, int wake_fd)
      : connection_(std::move(connection)), limits_(limits), wake_fd_(wake_fd) {
    Display* display = connection_->display();
    clipboard_ = XInternAtom(display, "CLIPBOARD", False);
    utf8_ = XInternAtom(display, "UTF8_STRING", False);
    targets_ = XInternAtom(display, "TARGETS", False);
    incr_ = XInternAtom(display, "INCR", False);
    transfer_ = XInternAtom(display, "ZR_CLIPBOARD_TRANSFER", False);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    XFlush(display);
    thread_ = std::thread([this] { run(); });
  }

  ~X11Clipboard() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
    thread_.join();
  }

  Result<std::string> read_text() override {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = promise->get_future();
    if (!submit(Command{Command::Kind::read, {}, promise, nullptr})) return fail(kClosed);
    // The thread answers within the read limit; the margin covers a busy thread.
    if (answer.wait_for(limits_.read_timeout * 2 + std::chrono::milliseconds(500)) != std::future_status::ready) {
      return fail(kNoAnswer);
    }
    return answer.get();
  }

  Result<void> write_text(std::string_view text) override {
    if (text.size() > kMaxClipboardBytes) return fail(kTooLarge);
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto answer = promise->get_future();
    if (!submit(Command{Command::Kind::write, std::string(text), nullptr, promise})) return fail(kClosed);
    if (answer.wait_for(limits_.read_timeout * 2 + std::chrono::milliseconds(500)) != std::future_status::ready) {
      return fail(kNoAnswer);
    }
    return answer.get();
  }

 private:
  struct Command {
    enum class Kind { read, write } kind;
    std::string text;
    std::shared_ptr<std::promise<Result<std::string>>> read_answer;
    std::shared_ptr<std::promise<Result<void>>> write_answer;
  };

  // One of our reads in flight: waiting for SelectionNotify, then (INCR) for the chunks.
  struct PendingRead {
    std::shared_ptr<std::promise<Result<std::string>>> answer;
    Clock::time_point deadline;
    Window owner = None;  // who was asked
    bool incremental = false;
    std::string buffer;
  };

  // One INCR transfer we serve to another program's window.
  struct Outgoing {
    std::shared_ptr<const std::string> text;
    std::size_t offset = 0;
    bool finished = false;  // the closing empty chunk is written
    Clock::time_point last_activity;
  };

  bool submit(Command command) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      commands_.push_back(std::move(command));
    }
    wake();
    return true;
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd_.get(), &one, sizeof one);
  }

  void run() {
    Display* display = connection_->display();
    const int x_fd = ConnectionNumber(display);
    for (;;) {
      std::deque<Command> commands;
      bool stopping;
      {
        std::lock_guard lock(mutex_);
        commands.swap(commands_);
        stopping = stopping_;
      }
      for (Command& command : commands) handle(command);
      if (stopping) break;
      if (!connection_->lost()) {
        while (!connection_->lost() && XPending(display) > 0) {
          XEvent event;
          XNextEvent(display, &event);
          handle(event);
        }
        XFlush(display);
      }
      if (connection_->lost()) fail_everything();
      expire(Clock::now());

      pollfd fds[2] = {{wake_fd_.get(), POLLIN, 0}, {x_fd, POLLIN, 0}};
      const int count = connection_->lost() ? 1 : 2;
      // Round trips made above may have queued events that the socket no longer signals.
      const bool queued = !connection_->lost() && XQLength(display) > 0;
      ::poll(fds, count, queued ? 0 : poll_timeout_ms());
      if (fds[0].revents & POLLIN) {
        std::uint64_t drained;
        [[maybe_unused]] auto got = ::read(wake_fd_.get(), &drained, sizeof drained);
      }
    }
    // Answer whatever is still waiting, so no caller hangs on its future.
    for (auto& read : reads_) read.answer->set_value(fail(kClosed));
    reads_.clear();
    if (active_read_) active_read_->answer->set_value(fail(kClosed));
    active_read_.reset();
    // The window and the connection end on this thread: after a lost server, Xlib's internal
    // state only lets the thread that met the failure close the display.
    if (!connection_->lost()) XDestroyWindow(display, window_);
    connection_.reset();
  }

  int poll_timeout_ms() const {
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) { next = next ? std::min(*next, t) : t; };
    if (active_read_) consider(active_read_->deadline);
    for (const auto& [key, out] : outgoing_) consider(out.last_activity + limits_.incr_idle);
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
  }

  // --- commands --------------------------------------------------------------------------------

  void handle(Command& command) {
    if (command.kind == Command::Kind::write) {
      command.write_answer->set_value(take_selection(std::move(command.text)));
      return;
    }
    if (connection_->lost()) {
      command.read_answer->set_value(fail(kLost));
      return;
    }
    // Our own text needs no round trip (and a conversion to ourselves would need one more).
    if (owned_ && XGetSelectionOwner(connection_->display(), clipboard_) == window_) {
      command.read_answer->set_value(Result<std::string>(*owned_));
      return;
    }
    reads_.push_back(PendingRead{command.read_answer, {}, None, false, {}});
    start_next_read();
  }

  Result<void> take_selection(std::string text) {
    if (connection_->lost()) return fail(kLost);
    Display* display = connection_->display();
    owned_ = std::make_shared<const std::string>(std::move(text));
    XSetSelectionOwner(display, clipboard_, window_, CurrentTime);
    if (XGetSelectionOwner(display, clipboard_) != window_) {
      owned_.reset();
      return fail("não foi possível tomar a área de transferência");
    }
    return {};
  }

  void start_next_read() {
    while (!active_read_ && !reads_.empty()) {
      PendingRead next = std::move(reads_.front());
      reads_.pop_front();
      Display* display = connection_->display();
      next.owner = XGetSelectionOwner(display, clipboard_);
      if (next.owner == None) {
        next.answer->set_value(fail(kNoText));
        continue;
      }
      if (next.owner == unresponsive_owner_ && Clock::now() < unresponsive_until_) {
        next.answer->set_value(fail(kNoAnswer));
        continue;
      }
      active_read_ = std::move(next);
    }
    if (!active_read_) return;
    active_read_->deadline = Clock::now() + limits_.read_timeout;
    Display* display = connection_->display();
    XDeleteProperty(display, window_, transfer_);
    XConvertSelection(display, clipboard_, utf8_, transfer_, window_, CurrentTime);
    XFlush(display);
  }

  void finish_read(Result<std::string> result) {
    active_read_->answer->set_value(std::move(result));
    active_read_.reset();
    start_next_read();
  }

  // --- events ----------------------------------------------------------------------------------

  void handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        serve(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) owned_.reset();
        break;
      case SelectionNotify:
        if (event.xselection.requestor == window_ && event.xselection.selection == clipboard_) converted(event.xselection);
        break;
      case PropertyNotify:
        property_changed(event.xproperty);
        break;
      default:
        break;
    }
  }

  // Our conversion request was answered: the whole text, an INCR announcement, or a refusal.
  void converted(const XSelectionEvent& event) {
    if (!active_read_ || active_read_->incremental) return;
    if (event.property == None) return finish_read(fail(kNoText));
    Property property;
    read_property(connection_->display(), window_, transfer_, kMaxClipboardBytes, true, property);
    if (!property.ok) return finish_read(fail(kNoText));
    if (property.type == incr_) {
      // Deleting the property (done by the read) asks the owner for the first chunk. The value
      // is a lower bound of the size: refuse at once what can only be too large.
      if (property.format == 32 && property.items == 1 &&
          static_cast<std::uint64_t>(*reinterpret_cast<unsigned long*>(property.data)) > kMaxClipboardBytes) {
        return finish_read(fail(kTooLarge));
      }
      active_read_->incremental = true;
      active_read_->deadline = Clock::now() + limits_.read_timeout;
      return;
    }
    if (!is_text(property)) return finish_read(fail(kNoText));
    if (property.bytes_after > 0 || property.byte_size() > kMaxClipboardBytes) return finish_read(fail(kTooLarge));
    finish_read(std::string(reinterpret_cast<const char*>(property.data), property.byte_size()));
  }

  bool is_text(const Property& property) const {
    return property.format == 8 && (property.type == utf8_ || property.type == XA_STRING);
  }

  void property_changed(const XPropertyEvent& event) {
    if (event.window == window_) {
      if (event.atom == transfer_ && event.state == PropertyNewValue) incoming_chunk();
      return;
    }
    if (event.state != PropertyDelete) return;
    auto it = outgoing_.find({event.window, event.atom});
    if (it != outgoing_.end()) outgoing_chunk(it);
  }

  void incoming_chunk() {
    if (!active_read_ || !active_read_->incremental) return;
    Property property;
    const std::size_t room = kMaxClipboardBytes - active_read_->buffer.size();
    read_property(connection_->display(), window_, transfer_, room, true, property);
    if (!property.ok || !is_text(property)) return finish_read(fail(kNoText));
    if (property.items == 0) return finish_read(std::move(active_read_->buffer));
    if (active_read_->buffer.size() + property.byte_size() > kMaxClipboardBytes || property.bytes_after > 0) {
      return finish_read(fail(kTooLarge));
    }
    active_read_->buffer.append(reinterpret_cast<const char*>(property.data), property.byte_size());
    active_read_->deadline = Clock::now() + limits_.read_timeout;
  }

  // Another program asks for the clipboard's contents.
  void serve(const XSelectionRequestEvent& request) {
    Display* display = connection_->display();
    // Obsolete requestors name no property: the target doubles as the property.
    const Atom property = request.property == None ? request.target : request.property;
    bool answered = false;
    ErrorTrap trap(display);
    if (request.selection == clipboard_ && request.owner == window_ && owned_) {
      if (request.target == targets_) {
        const Atom offered[] = {targets_, utf8_};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        answered = true;
      } else if (request.target == utf8_) {
        answered = send_text(request.requestor, property);
      }
    }
    XSelectionEvent notify{};
    notify.type = SelectionNotify;
    notify.display = display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = answered ? property : None;
    notify.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
    // A requestor that vanished meanwhile is its own problem; the error is only swallowed.
    (void)trap.sync_and_check("SelectionNotify");
  }

  bool send_text(Window requestor, Atom property) {
    Display* display = connection_->display();
    const std::string& text = *owned_;
    if (text.size() <= kChunkBytes) {
      XChangeProperty(display, requestor, property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
      return true;
    }
    // INCR: announce the size; each deletion of the property by the requestor asks for the
    // next chunk, and an empty chunk ends the transfer.
    XSelectInput(display, requestor, PropertyChangeMask);
    const long size = static_cast<long>(text.size());
    XChangeProperty(display, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    outgoing_[{requestor, property}] = Outgoing{owned_, 0, false, Clock::now()};
    return true;
  }

  void outgoing_chunk(std::map<std::pair<Window, Atom>, Outgoing>::iterator it) {
    Display* display = connection_->display();
    auto& [key, out] = *it;
    if (out.finished) return end_outgoing(it);
    const std::size_t length = std::min(kChunkBytes, out.text->size() - out.offset);
    ErrorTrap trap(display);
    XChangeProperty(display, key.first, key.second, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(out.text->data() + out.offset), static_cast<int>(length));
    out.offset += length;
    out.finished = length == 0;
    out.last_activity = Clock::now();
    if (trap.sync_and_check("INCR")) end_outgoing(it);
  }

  void end_outgoing(std::map<std::pair<Window, Atom>, Outgoing>::iterator it) {
    const Window requestor = it->first.first;
    outgoing_.erase(it);
    const bool still_used = std::any_of(outgoing_.begin(), outgoing_.end(),
                                        [&](const auto& entry) { return entry.first.first == requestor; });
    if (!still_used && !connection_->lost()) {
      ErrorTrap trap(connection_->display());
      XSelectInput(connection_->display(), requestor, NoEventMask);
      (void)trap.sync_and_check("XSelectInput");
    }
  }

  void expire(Clock::time_point now) {
    if (active_read_ && now >= active_read_->deadline) {
      unresponsive_owner_ = active_read_->owner;
      unresponsive_until_ = now + limits_.unresponsive_backoff;
      finish_read(fail(kNoAnswer));
    }
    for (auto it = outgoing_.begin(); it != outgoing_.end();) {
      auto current = it++;
      if (now - current->second.last_activity >= limits_.incr_idle) end_outgoing(current);
    }
  }

  void fail_everything() {
    if (active_read_) finish_read(fail(kLost));
    while (!reads_.empty()) {
      reads_.front().answer->set_value(fail(kLost));
      reads_.pop_front();
    }
    outgoing_.clear();
    owned_.reset();
  }

  std::unique_ptr<Connection> connection_;
  ClipboardLimits limits_;
  UniqueFd wake_fd_;
  Atom clipboard_ = None, utf8_ = None, targets_ = None, incr_ = None, transfer_ = None;
  Window window_ = None;

  std::mutex mutex_;
  std::deque<Command> commands_;
  bool stopping_ = false;

  // Owned by the thread.
  std::shared_ptr<const std::string> owned_;  // the text we serve while we own the selection
  std::optional<PendingRead> active_read_;
  std::deque<PendingRead> reads_;
  std::map<std::pair<Window, Atom>, Outgoing> outgoing_;
  Window unresponsive_owner_ = None;
  Clock::time_point unresponsive_until_;

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace

Result<std::shared_ptr<Clipboard>> open_clipboard(const std::string& display_name, ClipboardLimits limits) {
  auto connection = Connection::open(display_name);
  if (!connection) return fail("não foi possível abrir o display " + display_name);
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return fail("eventfd falhou");
  return std::shared_ptr<Clipboard>(std::make_shared<X11Clipboard>(std::move(connection), limits, wake_fd));
}

}  // namespace zr::capture::x11
