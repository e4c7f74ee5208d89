#pragma once
// Broken invariants end the process with a fixed diagnostic: they mean OpenSSL or memory is
// in a state no caller can recover from.
#include <cstdio>
#include <cstdlib>

namespace zr::crypto::detail {

[[noreturn]] inline void invariant_broken(const char* diagnostic) {
  std::fprintf(stderr, "%s\n", diagnostic);
  std::abort();
}

inline constexpr const char* kSealNeverFails = "chacha nunca falha ao cifrar";
inline constexpr const char* kValidLength = "tamanho válido";

}  // namespace zr::crypto::detail
