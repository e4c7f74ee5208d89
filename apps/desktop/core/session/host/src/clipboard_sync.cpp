#include "zr/session/host/clipboard_sync.hpp"

#include "zr/protocol/utf8.hpp"

namespace zr::session {

bool LastClipboardText::replace_if_new(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (text == text_) return false;
  text_.assign(text);
  return true;
}

void LastClipboardText::store(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.assign(text);
}

std::string LastClipboardText::get() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::optional<std::string> poll_clipboard_text(capture::Clipboard* clipboard, LastClipboardText& last) {
  if (!clipboard) return std::nullopt;
  // The clipboard is read without the lock held: a slow owner must not stall the session task
  // that applies the viewer's text.
  auto text = clipboard->read_text();
  if (!text) return std::nullopt;
  if (text->empty() || text->size() > capture::kMaxClipboardBytes) return std::nullopt;
  // The peer decodes the text as UTF-8; another program's broken bytes stay here.
  if (protocol::utf8_fault(*text)) return std::nullopt;
  if (!last.replace_if_new(*text)) return std::nullopt;
  return std::move(text).value();
}

void apply_clipboard_text(capture::Clipboard* clipboard, LastClipboardText& last, std::string_view text) {
  if (text.size() > capture::kMaxClipboardBytes) return;
  // Remembered before it is written, so a poll in between already knows it.
  last.store(text);
  if (clipboard) (void)clipboard->write_text(text);
}

}  // namespace zr::session
