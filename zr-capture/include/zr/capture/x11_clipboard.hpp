#pragma once
// The CLIPBOARD selection of an X display as UTF8_STRING text.
//
// The object owns its own display connection and a thread that serves the selection: after
// write_text the text stays pasteable by other programs for as long as the object lives
// (there need not be a clipboard manager), whoever asked for the write. Large texts go out in
// INCR steps; reads accept INCR answers up to kMaxClipboardBytes. A lost X server does not
// end the process: reads and writes fail from then on.
#include <chrono>
#include <memory>
#include <string>

#include "zr/base/result.hpp"
#include "zr/capture/clipboard.hpp"

namespace zr::capture::x11 {

struct ClipboardLimits {
  // How long a read waits for the selection owner's answer, INCR steps included.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(1)};
  // How long a requestor may stay silent during an INCR transfer we serve before it is dropped.
  std::chrono::milliseconds incr_idle{std::chrono::seconds(5)};
  // After an owner let a read time out, reads fail at once while it still owns the clipboard,
  // for this long: a hung program costs the (polling) caller one timeout per period, not each poll.
  std::chrono::milliseconds unresponsive_backoff{std::chrono::seconds(5)};
};

// Fails with "não foi possível abrir o display {name}" when the display cannot be opened.
Result<std::shared_ptr<Clipboard>> open_clipboard(const std::string& display_name, ClipboardLimits limits = {});

}  // namespace zr::capture::x11
