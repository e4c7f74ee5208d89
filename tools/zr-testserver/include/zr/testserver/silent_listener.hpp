#pragma once
// Accepts TCP connections on 127.0.0.1 and never answers: a server that hangs in the opening.
#include <cstdint>
#include <memory>

#include "zr/base/result.hpp"

namespace zr::testserver {

class SilentListener {
 public:
  static Result<std::unique_ptr<SilentListener>> start();
  ~SilentListener();
  std::uint16_t port() const;
  std::size_t accepted() const;

 private:
  struct Impl;
  explicit SilentListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr::testserver
