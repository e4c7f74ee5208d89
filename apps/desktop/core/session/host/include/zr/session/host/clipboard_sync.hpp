#pragma once
// Clipboard text between the two sides of a session. poll_clipboard_text reports a local text
// the peer has not seen; apply_clipboard_text puts a received text on the local clipboard and
// remembers it, so the next poll does not send it back.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zr/capture/clipboard.hpp"

namespace zr::session {

// The last text this side sent or applied; one per session, shared by its tasks.
class LastClipboardText {
 public:
  // True (and stored) when `text` differs from the remembered one.
  bool replace_if_new(std::string_view text);
  void store(std::string_view text);
  std::string get() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Without a clipboard, when it holds no text, an empty text, more than kMaxClipboardBytes,
// text that is not valid UTF-8, or the text last sent or applied: nothing. Otherwise the text,
// which becomes the last text.
std::optional<std::string> poll_clipboard_text(capture::Clipboard* clipboard, LastClipboardText& last);

// Texts over kMaxClipboardBytes are dropped. Otherwise the text becomes the last text, then is
// written to the clipboard (when there is one; a failed write is ignored).
void apply_clipboard_text(capture::Clipboard* clipboard, LastClipboardText& last, std::string_view text);

}  // namespace zr::session
