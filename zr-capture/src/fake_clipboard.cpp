#include "zr/capture/fake_clipboard.hpp"

namespace zr::capture {

Result<std::string> FakeClipboard::read_text() {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (fail_reads_) return fail("área de transferência ocupada");
  if (!text_) return fail("a área de transferência não contém texto");
  return *text_;
}

Result<void> FakeClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return fail("área de transferência ocupada");
  text_ = std::string(text);
  writes_.emplace_back(text);
  return {};
}

void FakeClipboard::set_text(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

void FakeClipboard::set_non_text() {
  std::lock_guard lock(mutex_);
  text_.reset();
}

void FakeClipboard::fail_reads(bool fail) {
  std::lock_guard lock(mutex_);
  fail_reads_ = fail;
}

void FakeClipboard::fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

std::optional<std::string> FakeClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::vector<std::string> FakeClipboard::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t FakeClipboard::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace zr::capture
