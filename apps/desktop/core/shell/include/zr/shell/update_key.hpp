#pragma once
// The public key the updater checks release signatures with: standard Base64 of a two-line key
// text (a comment line, then the Base64 of the algorithm tag "Ed", an 8-byte key ID and the
// 32-byte Ed25519 public key). Its private key signs releases and is kept out of the sources.
#include <string_view>

namespace zr::shell {

inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IFphdmVsIFJlbW90ZSBrZXkgSUQgRUIxNjNBMEVCOUJCRjU5MwpSV1NUOWJ1NURqb1c2NkhFSXllQzJxUStYc2tJbnlWUUVWZEhtVVl2eE82SUdyd0I1WEl5L0ZDcwo=";
static_assert(kUpdatePublicKey.size() == 152);

}  // namespace zr::shell
