// The X11 clipboard under a private Xvfb: our own reads and writes between two connections,
// INCR transfers, the owner's lifetime, and other programs' owners and requestors played with
// raw Xlib.
#include <atomic>
#include <thread>

#include "x11_test_support.hpp"  // before Xlib users, which define Status
#include "zr/capture/x11_clipboard.hpp"

#include <X11/Xatom.h>

namespace zr::capture::test {
namespace {

using namespace std::chrono_literals;

std::string pattern_text(std::size_t size) {
  std::string out(size, ' ');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return out;
}

std::shared_ptr<Clipboard> open_or_fail(const std::string& display, x11::ClipboardLimits limits = {}) {
  auto opened = x11::open_clipboard(display, limits);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().message);
  return opened ? opened.value() : nullptr;
}

// Waits (bounded) for an event of `type` on `window`.
bool wait_event(Display* d, Window window, int type, XEvent& event, std::chrono::milliseconds bound = 3s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    if (XCheckTypedWindowEvent(d, window, type, &event)) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Another program that owns the clipboard: it holds an image (and refuses every text form),
// or a text that it hands over in one property, however large.
class ForeignOwner {
 public:
  explicit ForeignOwner(const std::string& display_name, std::optional<std::string> text = std::nullopt)
      : display_(XOpenDisplay(display_name.c_str())), text_(std::move(text)) {
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    png_ = XInternAtom(display_, "image/png", False);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~ForeignOwner() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void serve() {
    while (!stop_) {
      XEvent event;
      if (!XCheckTypedWindowEvent(display_, window_, SelectionRequest, &event)) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XSelectionEvent notify{};
      notify.type = SelectionNotify;
      notify.requestor = request.requestor;
      notify.selection = request.selection;
      notify.target = request.target;
      notify.time = request.time;
      notify.property = None;
      if (request.target == targets_) {
        const Atom offered[] = {targets_, png_};
        XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
        notify.property = request.property;
      } else if (request.target == utf8_ && text_) {
        XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_->data()), static_cast<int>(text_->size()));
        notify.property = request.property;
      }
      XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
      XFlush(display_);
    }
  }

  Display* display_;
  std::optional<std::string> text_;
  Atom utf8_, clipboard_, targets_, png_;
  Window window_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Asks the clipboard owner for `target` as another program pasting would; the property's
// type and bytes, or nothing when refused or unanswered.
std::optional<std::pair<Atom, std::string>> convert_as_other_program(Display* d, const char* target_name) {
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom target = XInternAtom(d, target_name, False);
  const Atom property = XInternAtom(d, "TEST_PASTE", False);
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, clipboard, target, property, window, CurrentTime);
  XFlush(d);
  XEvent event;
  std::optional<std::pair<Atom, std::string>> out;
  if (wait_event(d, window, SelectionNotify, event) && event.xselection.property != None) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &after, &data);
    const std::size_t unit = format == 32 ? sizeof(long) : format / 8;  // Xlib hands 32-bit items as longs
    out.emplace(type, std::string(reinterpret_cast<char*>(data), items * unit));
    XFree(data);
  }
  XDestroyWindow(d, window);
  XSync(d, False);
  return out;
}

class X11Clipboard : public XvfbTest {};

TEST_F(X11Clipboard, WrittenTextIsReadFromAnotherConnectionUntilSomeoneElseCopies) {
  auto writer = open_or_fail(display_name());
  auto reader = open_or_fail(display_name());
  ASSERT_TRUE(writer && reader);
  ASSERT_TRUE(writer->write_text("olá, área de transferência ✓").ok());
  auto read = reader->read_text();
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, "olá, área de transferência ✓");
  EXPECT_EQ(writer->read_text().value_or("?"), "olá, área de transferência ✓");

  // The other side copies: both now see its text, not the writer's old one.
  ASSERT_TRUE(reader->write_text("segundo").ok());
  EXPECT_EQ(writer->read_text().value_or("?"), "segundo");
  EXPECT_EQ(reader->read_text().value_or("?"), "segundo");
}

TEST_F(X11Clipboard, LargeTextsTravelInIncrementalStepsUpToTheLimit) {
  auto writer = open_or_fail(display_name());
  auto reader = open_or_fail(display_name());
  ASSERT_TRUE(writer && reader);
  const std::string largest = pattern_text(kMaxClipboardBytes);
  ASSERT_TRUE(writer->write_text(largest).ok());
  auto read = reader->read_text();
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_TRUE(*read == largest) << "got " << read->size() << " bytes";
  EXPECT_FALSE(writer->write_text(largest + "x").ok()) << "more than the limit is refused";
}

TEST_F(X11Clipboard, OtherProgramsCanPasteTheText) {
  auto writer = open_or_fail(display_name());
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->write_text("colar").ok());
  auto targets = convert_as_other_program(client(), "TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->first, XA_ATOM);
  const Atom utf8 = XInternAtom(client(), "UTF8_STRING", False);
  const std::string& list = targets->second;
  bool offers_utf8 = false;
  for (std::size_t i = 0; i + sizeof(long) <= list.size(); i += sizeof(long)) {
    offers_utf8 |= static_cast<Atom>(*reinterpret_cast<const long*>(list.data() + i)) == utf8;
  }
  EXPECT_TRUE(offers_utf8);
  auto text = convert_as_other_program(client(), "UTF8_STRING");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->first, utf8);
  EXPECT_EQ(text->second, "colar");
  EXPECT_FALSE(convert_as_other_program(client(), "image/png")) << "forms we do not hold are refused";
}

TEST_F(X11Clipboard, TextStaysPasteableAfterTheSessionHandleIsGoneWhileTheOwnerLives) {
  auto owner = open_or_fail(display_name());  // what the core instance keeps
  auto reader = open_or_fail(display_name());
  ASSERT_TRUE(owner && reader);
  {
    std::shared_ptr<Clipboard> session = owner;  // a session applies the viewer's text, then ends
    ASSERT_TRUE(session->write_text("depois da sessão").ok());
  }
  EXPECT_EQ(reader->read_text().value_or("?"), "depois da sessão");
  owner.reset();
  EXPECT_FALSE(reader->read_text().ok()) << "with the owner gone the clipboard is empty";
}

TEST_F(X11Clipboard, NonTextContentsAndNoOwnerReadAsNoText) {
  auto reader = open_or_fail(display_name());
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader->read_text().ok()) << "nobody owns the clipboard";
  ForeignOwner image(display_name());
  auto read = reader->read_text();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "a área de transferência não contém texto");
}

TEST_F(X11Clipboard, ForeignTextIsReadUpToTheLimitAndRefusedBeyond) {
  auto reader = open_or_fail(display_name());
  ASSERT_TRUE(reader);
  const std::string largest = pattern_text(kMaxClipboardBytes);
  {
    ForeignOwner owner(display_name(), largest);
    auto read = reader->read_text();
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(*read == largest);
  }
  {
    ForeignOwner owner(display_name(), largest + "x");
    auto read = reader->read_text();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, "texto grande demais na área de transferência");
  }
}

TEST_F(X11Clipboard, AnOwnerThatNeverAnswersCostsOnlyTheReadLimit) {
  // This connection takes the clipboard and never serves it.
  const Atom clipboard = XInternAtom(client(), "CLIPBOARD", False);
  const Window silent = XCreateSimpleWindow(client(), DefaultRootWindow(client()), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(client(), clipboard, silent, CurrentTime);
  XSync(client(), False);
  auto reader = open_or_fail(display_name(), x11::ClipboardLimits{100ms, 1s, 1h});
  ASSERT_TRUE(reader);
  auto read = reader->read_text();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "a área de transferência não respondeu");
  // While the same owner holds the clipboard, the next reads give up at once.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(reader->read_text().ok());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms * 5) << "each read waited for the hung owner again";
  // The reader is still usable afterwards.
  ASSERT_TRUE(reader->write_text("de volta").ok());
  EXPECT_EQ(reader->read_text().value_or("?"), "de volta");
}

TEST_F(X11Clipboard, ALostServerFailsCallsWithoutEndingTheProcess) {
  auto clipboard = open_or_fail(display_name());
  ASSERT_TRUE(clipboard);
  ASSERT_TRUE(clipboard->write_text("antes").ok());
  client_.reset();
  kill_server();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(clipboard->read_text().ok());
  EXPECT_FALSE(clipboard->write_text("depois").ok());
  EXPECT_FALSE(x11::open_clipboard(display_name()).ok());
}

}  // namespace
}  // namespace zr::capture::test
