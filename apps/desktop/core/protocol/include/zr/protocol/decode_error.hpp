#pragma once
// DecodeError: why a compact binary read failed. The text ends sessions and reaches logs, so it
// is fixed byte for byte (see the reader for every form it takes).
#include <string>

namespace zr::protocol {

struct DecodeError {
  std::string message;

  bool operator==(const DecodeError&) const = default;
};

}  // namespace zr::protocol
