#pragma once
// The text clipboard of the desktop: read the current text, put a new one. Only text is
// handled; other contents read as "no text". Implementations are safe to call from any thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"

namespace zr::capture {

// Largest clipboard text moved in either direction (1 MiB of UTF-8). Longer selections are
// refused while they are read, so an owner offering more cannot make us buffer it.
inline constexpr std::size_t kMaxClipboardBytes = 1'048'576;

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The clipboard's text. Fails when there is none (empty clipboard, contents that are not
  // text, more than kMaxClipboardBytes) or the owner does not answer in time.
  virtual Result<std::string> read_text() = 0;

  // Makes `text` the clipboard's contents; it stays there (pasteable by other programs) until
  // something else takes the clipboard or this object is destroyed.
  // (Result<void> rather than Status: Xlib defines a Status macro.)
  virtual Result<void> write_text(std::string_view text) = 0;
};

}  // namespace zr::capture
