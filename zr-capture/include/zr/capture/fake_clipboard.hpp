#pragma once
// An in-memory clipboard for tests without a display: the test plays "another program" with
// set_text / set_non_text and sees what the code under test wrote.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zr/capture/clipboard.hpp"

namespace zr::capture {

class FakeClipboard : public Clipboard {
 public:
  Result<std::string> read_text() override;
  Result<void> write_text(std::string_view text) override;

  // Another program copied this text.
  void set_text(std::string text);
  // Another program copied something that is not text (an image, say).
  void set_non_text();
  // Reads (or writes) fail, as a busy or vanished clipboard does.
  void fail_reads(bool fail);
  void fail_writes(bool fail);

  // The current text, if the contents are text.
  std::optional<std::string> text() const;
  // Every text written through write_text, in order.
  std::vector<std::string> writes() const;
  std::size_t reads() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
  std::vector<std::string> writes_;
  std::size_t reads_ = 0;
};

}  // namespace zr::capture
