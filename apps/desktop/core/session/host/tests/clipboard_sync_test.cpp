/*
 * Checks the two functions that keep a host clipboard in step with a viewer, run against a fake
 * clipboard. Polling returns a text to send or nothing, and applying writes a text that came from
 * the viewer. Both share a LastClipboardText: each stores the text it handled there, and polling
 * stays silent while the clipboard still equals it. That shared memory is what stops an applied
 * text from being echoed back.
 */
#include <gtest/gtest.h>

#include "zr/capture/fake_clipboard.hpp"
#include "zr/session/host/clipboard_sync.hpp"

namespace zr::session {
namespace {

using capture::FakeClipboard;
using capture::kMaxClipboardBytes;

TEST(PollClipboardText, ReportsOnlyNewValidTextWithinTheLimit) {
  struct Case {
    const char* name;
    std::function<void(FakeClipboard&)> set_up;
    std::optional<std::string> want;
  };
  const std::string largest(kMaxClipboardBytes, 'a');
  // The limit is inclusive: `largest` is reported, one more byte is not. In the invalid row, C3
  // opens a two-byte sequence that "(" cannot continue.
  const Case cases[] = {
      {"plain text", [](FakeClipboard& c) { c.set_text("olá"); }, "olá"},
      {"exactly the limit", [&](FakeClipboard& c) { c.set_text(largest); }, largest},
      {"one byte over", [&](FakeClipboard& c) { c.set_text(largest + "a"); }, std::nullopt},
      {"empty text", [](FakeClipboard& c) { c.set_text(""); }, std::nullopt},
      {"not text", [](FakeClipboard& c) { c.set_non_text(); }, std::nullopt},
      {"busy clipboard", [](FakeClipboard& c) { c.set_text("x"); c.fail_reads(true); }, std::nullopt},
      {"invalid UTF-8", [](FakeClipboard& c) { c.set_text("a\xC3(b"); }, std::nullopt},
      {"a lone surrogate", [](FakeClipboard& c) { c.set_text("\xED\xA0\x80"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipboard clipboard;
    LastClipboardText last;
    c.set_up(clipboard);
    EXPECT_EQ(poll_clipboard_text(&clipboard, last), c.want);
    EXPECT_EQ(last.get(), c.want.value_or("")) << "only a reported text becomes the last text";
  }
}

TEST(PollClipboardText, WithoutAClipboardNothingIsRead) {
  LastClipboardText last;
  EXPECT_EQ(poll_clipboard_text(nullptr, last), std::nullopt);
}

TEST(PollClipboardText, RepeatsAreSuppressedButAReturnIsNot) {
  FakeClipboard clipboard;
  LastClipboardText last;
  std::vector<std::optional<std::string>> got;
  // Only the latest text is remembered. The second "A" equals it and is dropped; after "B"
  // replaces it, the last "A" differs again and is reported.
  for (const char* text : {"A", "A", "B", "A"}) {
    clipboard.set_text(text);
    got.push_back(poll_clipboard_text(&clipboard, last));
  }
  const std::vector<std::optional<std::string>> want = {"A", std::nullopt, "B", "A"};
  EXPECT_EQ(got, want);
}

TEST(ApplyClipboardText, AppliedTextIsWrittenAndNotReportedBack) {
  FakeClipboard clipboard;
  LastClipboardText last;
  apply_clipboard_text(&clipboard, last, "do viewer");
  EXPECT_EQ(clipboard.writes(), std::vector<std::string>{"do viewer"});
  EXPECT_EQ(poll_clipboard_text(&clipboard, last), std::nullopt);
  // An empty text is applied like any other.
  apply_clipboard_text(&clipboard, last, "");
  EXPECT_EQ(clipboard.text(), "");
}

// A refused text must leave both the clipboard and the memory alone, so "antes" remains the only
// write and the last text.
TEST(ApplyClipboardText, OversizedTextChangesNothing) {
  FakeClipboard clipboard;
  LastClipboardText last;
  apply_clipboard_text(&clipboard, last, "antes");
  apply_clipboard_text(&clipboard, last, std::string(kMaxClipboardBytes + 1, 'x'));
  EXPECT_EQ(clipboard.writes(), std::vector<std::string>{"antes"});
  EXPECT_EQ(last.get(), "antes");
  // Exactly the limit is applied.
  apply_clipboard_text(&clipboard, last, std::string(kMaxClipboardBytes, 'x'));
  EXPECT_EQ(clipboard.writes().size(), 2u);
}

// Unlike the size check, a write that fails or has no clipboard to go to does not stop the text
// from being remembered.
TEST(ApplyClipboardText, AFailedOrMissingClipboardStillRemembersTheText) {
  FakeClipboard clipboard;
  clipboard.fail_writes(true);
  LastClipboardText last;
  apply_clipboard_text(&clipboard, last, "um");
  EXPECT_EQ(last.get(), "um");
  apply_clipboard_text(nullptr, last, "dois");
  EXPECT_EQ(last.get(), "dois");
}

}  // namespace
}  // namespace zr::session
