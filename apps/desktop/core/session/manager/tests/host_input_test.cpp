// A viewer's messages on the host: applied only within the granted permissions, relative to
// the captured monitor, and the capture requests bounded.
#include <gtest/gtest.h>

#include "host_input.hpp"
#include "zr/capture/fake_clipboard.hpp"
#include "zr/capture/fake_injector.hpp"
#include "zr/capture/key_codes.hpp"
#include "zr/session/manager/host_session.hpp"

namespace zr::session {
namespace {

namespace viewer = protocol::viewer;
using capture::ButtonCall;
using capture::InjectedInput;
using capture::KeyCall;
using capture::MoveCall;
using capture::WheelCall;

// One host's input state with fakes behind it, built afresh for each case so no held key or stored
// clipboard text carries over. The context points into the sibling members, so a Host has to stay
// where it was built: a copy or a move would leave the pointers aimed at the old object.
struct Host {
  explicit Host(protocol::Permissions permissions) {
    context.permissions = permissions;
    // Monitor 0 starts at the origin, so positions pass through unchanged; monitor 1 has a
    // negative x origin, which makes a missing or wrong offset visible.
    context.monitors = {protocol::MonitorInfo{0, "A", 0, 0, 1920, 1080, true},
                        protocol::MonitorInfo{1, "B", -1280, 200, 1280, 1024, false}};
    context.control = std::make_shared<CaptureControl>(0, 70);
    // Cleared here so that a true seen later can only come from a handled message.
    context.control->keyframe = false;
    context.injector = &injector;
    context.clipboard = &clipboard;
    context.last_clipboard = &last;
    context.held = &held;
  }
  capture::FakeInjector injector;
  capture::FakeClipboard clipboard;
  LastClipboardText last;
  HeldInput held;
  HostInputContext context;
};

// Sets just the two permissions that gate input and clipboard text; the other fields keep their
// defaults.
protocol::Permissions with(bool input, bool clipboard) {
  protocol::Permissions p;
  p.control_input = input;
  p.clipboard_text = clipboard;
  return p;
}

TEST(HostInput, InputOnlyWithControlPermission) {
  const auto shift = capture::key_code_to_vk("ShiftLeft");
  const auto a = capture::key_code_to_vk("KeyA");
  const std::vector<protocol::ViewerMsg> input = {
      viewer::MouseMove{10, 20}, viewer::MouseButton{2, true, 3, 4}, viewer::Wheel{0, -120, 5, 6},
      viewer::Key{"ShiftLeft", true}, viewer::Key{"KeyA", true}, viewer::Key{"NoSuchKey", true},
      viewer::Key{"KeyA", false}};
  // Seven messages give six calls: the unknown key name is dropped without ending the session, and
  // the KeyA events on either side of it still arrive.
  const std::vector<InjectedInput> applied = {
      MoveCall{10, 20}, ButtonCall{2, true, 3, 4}, WheelCall{0, -120, 5, 6},
      KeyCall{shift.vk, shift.kind == capture::KeyKind::Extended, true},
      KeyCall{a.vk, false, true}, KeyCall{a.vk, false, false}};
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    Host host(with(granted, true));
    for (const auto& msg : input) EXPECT_EQ(handle_viewer_msg(msg, host.context), InputOutcome::go_on);
    EXPECT_EQ(host.injector.calls(), granted ? applied : std::vector<InjectedInput>{});
    EXPECT_EQ(host.held.size(), granted ? 2u : 0u);  // Shift and the right button are still down
  }
}

// Monitor 1 has its origin at (-1280, 200), so (10, 20) becomes (-1270, 220). With the extreme
// values, INT32_MIN - 1280 and INT32_MAX + 200 do not fit in 32 bits and have to stay at the
// limits instead of wrapping to the opposite edge.
TEST(HostInput, PositionsAreRelativeToTheCapturedMonitor) {
  Host host(with(true, false));
  host.context.control->monitor = 1;
  (void)handle_viewer_msg(viewer::MouseMove{10, 20}, host.context);
  host.context.control->monitor = 7;  // not listed: no origin
  (void)handle_viewer_msg(viewer::MouseMove{10, 20}, host.context);
  host.context.control->monitor = 1;
  (void)handle_viewer_msg(viewer::MouseMove{INT32_MIN, INT32_MAX}, host.context);  // saturates
  EXPECT_EQ(host.injector.calls(), (std::vector<InjectedInput>{MoveCall{-1270, 220}, MoveCall{10, 20},
                                                                MoveCall{INT32_MIN, INT32_MAX}}));
}

TEST(HostInput, ClipboardOnlyWithPermissionAndWithinTheLimit) {
  // One byte past the limit is dropped whole, not cut short, while a text of exactly the limit
  // passes. The oversized text is sent between two accepted ones, which shows that it does not
  // block what follows.
  const std::string big(capture::kMaxClipboardBytes + 1, 'x');
  const std::string largest(capture::kMaxClipboardBytes, 'y');
  for (bool granted : {true, false}) {
    SCOPED_TRACE(granted);
    Host host(with(true, granted));
    (void)handle_viewer_msg(viewer::Clipboard{"olá"}, host.context);
    (void)handle_viewer_msg(viewer::Clipboard{big}, host.context);
    (void)handle_viewer_msg(viewer::Clipboard{largest}, host.context);
    const std::vector<std::string> expected = granted ? std::vector<std::string>({"olá", largest}) : std::vector<std::string>();
    EXPECT_EQ(host.clipboard.writes(), expected);
    EXPECT_TRUE(host.injector.calls().empty());
  }
}

TEST(HostInput, CaptureRequestsActWithoutControlPermission) {
  struct Row {
    protocol::ViewerMsg msg;
    std::uint32_t monitor;
    std::uint8_t quality;
    bool keyframe;
  };
  // Quality is clamped to 20..95, so 10 becomes 20, 99 becomes 95 and 55 stays. A switch to a
  // listed monitor also asks for a keyframe; an unlisted one changes neither value. An Auth that
  // arrives this late is ignored.
  const std::vector<Row> rows = {
      {viewer::SwitchMonitor{1}, 1, 70, true},  {viewer::SwitchMonitor{9}, 0, 70, false},
      {viewer::Keyframe{}, 0, 70, true},        {viewer::Quality{10}, 0, 20, false},
      {viewer::Quality{99}, 0, 95, false},      {viewer::Quality{55}, 0, 55, false},
      {viewer::Auth{"tarde demais"}, 0, 70, false},
  };
  for (const auto& row : rows) {
    Host host(with(false, false));
    EXPECT_EQ(handle_viewer_msg(row.msg, host.context), InputOutcome::go_on);
    EXPECT_EQ(host.context.control->monitor.load(), row.monitor);
    EXPECT_EQ(host.context.control->quality.load(), row.quality);
    EXPECT_EQ(host.context.control->keyframe.load(), row.keyframe);
  }
  Host host(with(false, false));
  EXPECT_EQ(handle_viewer_msg(viewer::End{}, host.context), InputOutcome::end);
}

// Key 0x41 and button 2 go up before the release, so only buttons 0 and 1 and keys 0x2E and 0x42
// are left. Buttons are lifted before keys, at (30, 40), the last noted position, not at (10, 20)
// where they were pressed. The release also empties the record, so a second one injects nothing.
TEST(HostInput, HeldKeysAndButtonsAreLiftedOnceWhereThePointerLastWas) {
  capture::FakeInjector injector;
  HeldInput held;
  held.note_key(0x41, false, true);
  held.note_key(0x2E, true, true);
  held.note_key(0x41, false, false);
  held.note_key(0x42, false, true);
  held.note_position(10, 20);
  held.note_button(0, true);
  held.note_button(2, true);
  held.note_button(2, false);
  held.note_button(1, true);
  held.note_position(30, 40);
  held.release_all(injector);
  EXPECT_EQ(injector.calls(), (std::vector<InjectedInput>{ButtonCall{0, false, 30, 40}, ButtonCall{1, false, 30, 40},
                                                          KeyCall{0x2E, true, false}, KeyCall{0x42, false, false}}));
  EXPECT_EQ(held.size(), 0u);
  injector.clear();
  held.release_all(injector);
  EXPECT_TRUE(injector.calls().empty());
}

// Names match by exact case: "Best" is not "best" and falls back to 70, the value "balanced" has
// too.
TEST(HostInput, QualityPresets) {
  EXPECT_EQ(quality_preset("best"), 85);
  EXPECT_EQ(quality_preset("fast"), 50);
  EXPECT_EQ(quality_preset("balanced"), 70);
  EXPECT_EQ(quality_preset("Best"), 70);
}

}  // namespace
}  // namespace zr::session
