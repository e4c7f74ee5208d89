#pragma once
// The test's own look at a device's X display: paint rectangles on it, grab it, and read the
// pointer and the keyboard, to compare what the viewer's page shows and what its input did.
// Xlib stays in the source file: its macros clash with ordinary names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zr::session::e2e {

class Screen {
 public:
  explicit Screen(const std::string& display_name);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool ok() const { return display_ != nullptr; }

  void fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb);
  // The whole root window as BGRX.
  std::vector<std::uint8_t> grab(unsigned& width, unsigned& height);
  std::pair<int, int> pointer();
  // Whether the key of the letter (a–z) is held down.
  bool letter_down(char letter);

 private:
  void* display_;
};

}  // namespace zr::session::e2e
