// The sealed channel against bare ChaCha20-Poly1305. Both sides of each pair use the same
// policy: one cipher context per direction made once, a fresh output buffer per message (the
// channel returns new buffers), the same key and bytes. The ratio is what the channel adds:
// counter framing, the order check, nonce building.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "zr/crypto/channel.hpp"

namespace {

using zr::Bytes;
using zr::crypto::ChannelKey;
using zr::crypto::Key32;

Key32 bench_key() {
  Key32 key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return key;
}

Bytes bench_message(std::size_t size) {
  Bytes message(size);
  for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<std::uint8_t>(i * 13);
  return message;
}

void BM_SealOpen(benchmark::State& state) {
  const Key32 key = bench_key();
  const Bytes message = bench_message(static_cast<std::size_t>(state.range(0)));
  ChannelKey sender(key);
  ChannelKey receiver(key);
  for (auto _ : state) {
    Bytes sealed = sender.seal(message);
    auto opened = receiver.open(sealed);
    if (!opened.ok()) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(opened.value().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SealOpen)->Arg(65536);

// One EVP context per direction, as the channel keeps; each message re-initialises the nonce.
struct RawContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  RawContext(const Key32& key, int encrypt) {
    if (ctx == nullptr ||
        EVP_CipherInit_ex2(ctx, EVP_chacha20_poly1305(), key.data(), nullptr, encrypt, nullptr) != 1) {
      std::abort();
    }
  }
  RawContext(const RawContext&) = delete;
  RawContext& operator=(const RawContext&) = delete;
  ~RawContext() { EVP_CIPHER_CTX_free(ctx); }
};

void BM_RawAead(benchmark::State& state) {
  const Key32 key = bench_key();
  const Bytes message = bench_message(static_cast<std::size_t>(state.range(0)));
  const int size = static_cast<int>(message.size());
  RawContext enc(key, 1);
  RawContext dec(key, 0);
  std::uint8_t nonce[12] = {};
  std::uint8_t scratch[32];
  int length = 0;
  for (auto _ : state) {
    Bytes sealed(message.size() + 16);
    bool ok = EVP_CipherInit_ex2(enc.ctx, nullptr, nullptr, nonce, 1, nullptr) == 1 &&
              EVP_CipherUpdate(enc.ctx, sealed.data(), &length, message.data(), size) == 1 &&
              EVP_CipherFinal_ex(enc.ctx, scratch, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(enc.ctx, EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + size) == 1;
    Bytes opened(message.size());
    ok = ok && EVP_CipherInit_ex2(dec.ctx, nullptr, nullptr, nonce, 0, nullptr) == 1 &&
         EVP_CipherUpdate(dec.ctx, opened.data(), &length, sealed.data(), size) == 1 &&
         EVP_CIPHER_CTX_ctrl(dec.ctx, EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + size) == 1 &&
         EVP_CipherFinal_ex(dec.ctx, scratch, &length) == 1;
    if (!ok) {
      state.SkipWithError("EVP failed");
      break;
    }
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawAead)->Arg(65536);

}  // namespace
