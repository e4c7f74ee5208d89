#include "zr/session/peer_key.hpp"

#include <algorithm>
#include <memory>

#include <openssl/bn.h>

#include "zr/base/base64.hpp"

namespace zr::session {
namespace {

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

Bn make_bn() { return Bn(BN_new()); }

Bn from_hex(const char* hex) {
  BIGNUM* out = nullptr;
  BN_hex2bn(&out, hex);
  return Bn(out);
}

// p = 2^255 - 19 and d = -121665 / 121666 mod p, the constants of edwards25519.
constexpr const char* kPrimeHex = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";
constexpr const char* kDHex = "52036cee2b6ffe738cc740797779e89800700a4d4141d8ab75eb4dca135978a3";

}  // namespace

bool is_ed25519_point(const crypto::Key32& encoded) {
  // RFC 8032 section 5.1.3: y is the little-endian number without bit 255, which is the sign
  // of x. The point exists when x^2 = (y^2 - 1) / (d y^2 + 1) has a square root mod p.
  crypto::Key32 y_le = encoded;
  const bool x_sign = (y_le[31] & 0x80) != 0;
  y_le[31] &= 0x7f;

  BnCtx ctx(BN_CTX_new());
  Bn p = from_hex(kPrimeHex);
  Bn d = from_hex(kDHex);
  Bn y(BN_lebin2bn(y_le.data(), static_cast<int>(y_le.size()), nullptr));
  Bn y2 = make_bn(), u = make_bn(), v = make_bn(), v_inv = make_bn(), x2 = make_bn();
  Bn exponent = make_bn(), legendre = make_bn();
  if (!ctx || !p || !d || !y || !y2 || !u || !v || !v_inv || !x2 || !exponent || !legendre) return false;

  if (BN_cmp(y.get(), p.get()) >= 0) return false;  // non-canonical encoding

  if (!BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_sub(u.get(), y2.get(), BN_value_one(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), ctx.get())) return false;
  // d is not a square, so d y^2 + 1 never vanishes; refuse anyway rather than divide by zero.
  if (BN_is_zero(v.get())) return false;
  if (!BN_mod_inverse(v_inv.get(), v.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(x2.get(), u.get(), v_inv.get(), p.get(), ctx.get())) return false;

  // x = 0 has only one encoding: the sign bit must be clear.
  if (BN_is_zero(x2.get())) return !x_sign;

  // Euler's criterion: x2 is a square mod p exactly when x2^((p-1)/2) = 1.
  if (!BN_sub(exponent.get(), p.get(), BN_value_one())) return false;
  if (!BN_rshift1(exponent.get(), exponent.get())) return false;
  if (!BN_mod_exp(legendre.get(), x2.get(), exponent.get(), p.get(), ctx.get())) return false;
  return BN_is_one(legendre.get());
}

Result<crypto::Key32> parse_peer_public_key(std::string_view text) {
  auto bytes = base64::decode(text);
  if (!bytes) return fail("chave pública inválida");
  if (bytes->size() != 32) return fail("chave pública com tamanho errado");
  crypto::Key32 key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  if (!is_ed25519_point(key)) return fail("chave pública inválida");
  return key;
}

}  // namespace zr::session
