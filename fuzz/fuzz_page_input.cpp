// The viewer page's input texts. The strict reader must never crash; a text it accepts must
// start (after white space) with a quotation mark or "{", and the message read must survive the
// compact encoding unchanged, since that is where it goes next.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zr/protocol/page/viewer_msg_page.hpp"
#include "zr/protocol/viewer_msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = zr::protocol::viewer_msg_from_json(text);
  if (!read.ok()) return 0;

  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || (text[start] != '"' && text[start] != '{')) std::abort();

  const zr::Bytes encoded = zr::protocol::encode_compact(*read);
  auto decoded = zr::protocol::viewer_msg_from_compact(encoded);
  if (!decoded.ok() || !(*decoded == *read)) std::abort();
  return 0;
}
