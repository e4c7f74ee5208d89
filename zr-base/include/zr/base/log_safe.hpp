#pragma once
// Outside text (from a peer, the server or a local page) that goes into a log line: control
// characters are written as \xNN, so the text cannot split or forge log lines.
#include <string>
#include <string_view>

namespace zr {

std::string log_safe(std::string_view text);

}  // namespace zr
