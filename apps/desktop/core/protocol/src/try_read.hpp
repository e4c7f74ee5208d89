#pragma once
// ZR_TRY_READ(var, expr): evaluates a Result-returning read; on failure returns its error from
// the enclosing function, otherwise binds the value to `var`. Keeps the field-by-field readers
// as flat as the wire layout they follow.
#define ZR_TRY_READ(var, expr)                          \
  auto var##_read = (expr);                             \
  if (!var##_read.ok()) return ::zr::fail(var##_read.error()); \
  auto var = std::move(var##_read).value()
