/*
 * Tests sealing and opening of channel messages: the byte layout, the counter rules, the error
 * chosen for each kind of bad input, and copying and moving of keys. Most tests take a Direction,
 * whose sender and receiver start at counter 0 under one random key, and pass sealed bytes from
 * one to the other. Because the counters persist within a test, the order of the seal and open
 * calls decides which result is expected.
 */
#include "zr/crypto/channel.hpp"

#include <gtest/gtest.h>

namespace zr::crypto {
namespace {

// The two halves of one direction, sharing a key.
struct Direction {
  // Must stay the first member: members are initialised in declaration order, and both ends are
  // built from it.
  Key32 key = random_array<32>();
  ChannelKey sender{key};
  ChannelKey receiver{key};
};

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Computes the nonce apart from the channel code, whose own helper is local to its source file, so
// the layout is checked against a second calculation.
Nonce12 nonce_of(std::uint64_t n) {
  Nonce12 nonce{};
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return nonce;
}

TEST(Channel, ErrorTextsAndLogNames) {
  const std::tuple<CryptoError, std::string_view, std::string_view> cases[] = {
      {CryptoError::bad_signature, "assinatura do par inválida", "BadSignature"},
      {CryptoError::decryption, "falha ao decifrar", "Decrypt"},
      {CryptoError::out_of_order, "mensagem fora de ordem", "OutOfOrder"},
  };
  for (const auto& [error, message, name] : cases) {
    EXPECT_EQ(crypto_error_text(error), message);
    EXPECT_EQ(crypto_error_log_name(error), name);
  }
}

TEST(Channel, SealedLayout) {
  Direction d;
  const Bytes first = d.sender.seal(text("hello"));
  const Bytes second = d.sender.seal(text("hello"));
  // 5 bytes of text, plus 8 for the counter and 16 for the tag, make 29.
  EXPECT_EQ(first.size(), 5u + 24u);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), Bytes(8, 0));
  EXPECT_EQ(Bytes(second.begin(), second.begin() + 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  // The same text under the same key still seals differently, because the counter changed the
  // nonce.
  EXPECT_NE(Bytes(first.begin() + 8, first.end()), Bytes(second.begin() + 8, second.end()));
  EXPECT_EQ(d.sender.counter(), 2u);

  // Body = ChaCha20-Poly1305 under nonce 00000000 | counter LE, no associated data.
  for (const auto& [sealed, n] : {std::pair{first, 0u}, std::pair{second, 1u}}) {
    Bytes expected;
    aead_seal(d.key, nonce_of(n), {}, text("hello"), expected);
    EXPECT_EQ(Bytes(sealed.begin() + 8, sealed.end()), expected);
  }
}

TEST(Channel, CounterIsLittleEndianFromTheGivenStart) {
  const Key32 key = random_array<32>();
  // Eight different bytes make the order visible: the lowest, 08, has to come out first.
  ChannelKey sender(key, 0x0102030405060708u);
  const Bytes sealed = sender.seal({});
  EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  ChannelKey receiver(key, 0x0102030405060708u);
  EXPECT_TRUE(receiver.open(sealed).ok());
  EXPECT_EQ(receiver.counter(), 0x0102030405060709u);
}

TEST(Channel, RoundTripsMessagesOfEverySize) {
  Direction d;
  // The sizes sit on and around the 16-byte Poly1305 block and the 64-byte ChaCha20 block, where
  // partial blocks begin and end. One Direction serves all eleven, so the counters run on from
  // size to size.
  for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 1000u, 65536u, 1u << 20}) {
    Bytes message(size);
    for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const Bytes sealed = d.sender.seal(message);
    ASSERT_EQ(sealed.size(), size + 24) << size;
    auto opened = d.receiver.open(sealed);
    ASSERT_TRUE(opened.ok()) << size;
    EXPECT_EQ(opened.value(), message) << size;
  }
  EXPECT_EQ(d.receiver.counter(), d.sender.counter());
}

TEST(Channel, EmptyMessageSealsTo24Bytes) {
  Direction d;
  const Bytes sealed = d.sender.seal({});
  ASSERT_EQ(sealed.size(), 24u);
  auto opened = d.receiver.open(sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->empty());
}

TEST(Channel, EveryFlippedBitAfterTheCounterFailsToDecrypt) {
  Direction d;
  const Bytes genuine = d.sender.seal(text("move the mouse"));
  // Starts at bit 64, just past the counter, since a flip inside the counter would give
  // out_of_order instead. The 14-byte text seals to 38 bytes, so 240 flips are tried.
  for (std::size_t bit = 8 * 8; bit < genuine.size() * 8; ++bit) {
    Bytes tampered = genuine;
    tampered[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    auto opened = d.receiver.open(tampered);
    ASSERT_FALSE(opened.ok()) << bit;
    ASSERT_EQ(opened.error(), CryptoError::decryption) << bit;
    ASSERT_EQ(d.receiver.counter(), 0u) << bit;
  }
  // The 240 refusals left the receiver at counter 0, so the untouched message still opens.
  auto opened = d.receiver.open(genuine);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), text("move the mouse"));
}

TEST(Channel, RefusedInputsLeaveTheCounterAlone) {
  // Each row is opened by a receiver that has already taken message 0 and expects counter 1.
  Direction d;
  Direction other;
  const Bytes m0 = d.sender.seal(text("zero"));
  const Bytes m1 = d.sender.seal(text("one"));
  const Bytes m2 = d.sender.seal(text("two"));
  ASSERT_TRUE(d.receiver.open(m0).ok());

  Bytes relabelled = m2;  // message 2's body under counter 1
  // The counter now passes the order check, but the body was sealed under nonce 2, so its tag
  // fails under nonce 1.
  relabelled[0] = 1;
  Bytes far_ahead = m1;
  // Byte 7 is the counter's highest, so the message now claims number 2^63 + 1.
  far_ahead[7] = 0x80;
  // Uses up counter 0, so that the next message carries the expected 1 and only the key is wrong.
  other.sender.seal({});
  const Bytes wrong_key = other.sender.seal(text("one"));  // right counter, other direction's key
  Bytes truncated_tag = m1;
  // 26 of 27 bytes remain, enough to pass the length check, so it is the tag comparison that
  // refuses it.
  truncated_tag.pop_back();
  // One byte below the 24-byte minimum, so the length check refuses it although the counter is
  // right.
  Bytes short_with_right_counter = Bytes(m1.begin(), m1.begin() + 23);

  struct Case {
    const char* name;
    Bytes input;
    CryptoError error;
  };
  const std::vector<Case> cases = {
      {"replayed", m0, CryptoError::out_of_order},
      {"ahead of sequence", m2, CryptoError::out_of_order},
      {"counter far ahead", far_ahead, CryptoError::out_of_order},
      {"counter changed to the expected one", relabelled, CryptoError::decryption},
      {"other key", wrong_key, CryptoError::decryption},
      {"tag cut short", truncated_tag, CryptoError::decryption},
      {"23 bytes", short_with_right_counter, CryptoError::decryption},
      {"8 bytes", Bytes{1, 0, 0, 0, 0, 0, 0, 0}, CryptoError::decryption},
      {"empty", {}, CryptoError::decryption},
  };
  for (const Case& c : cases) {
    auto opened = d.receiver.open(c.input);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name;
    EXPECT_EQ(d.receiver.counter(), 1u) << c.name;
  }
  // After all the refusals the receiver still expects 1, so both genuine messages open in order.
  EXPECT_EQ(d.receiver.open(m1).value(), text("one"));
  EXPECT_EQ(d.receiver.open(m2).value(), text("two"));
}

TEST(Channel, ShortInputsFailToDecryptWhateverTheirCounter) {
  Direction d;
  // From 8 bytes on, the zeros spell the expected counter 0; below that there is no whole counter.
  // The length check comes first, so the error is the same for both.
  for (std::size_t length = 0; length < 24; ++length) {
    auto opened = d.receiver.open(Bytes(length, 0));
    ASSERT_FALSE(opened.ok()) << length;
    EXPECT_EQ(opened.error(), CryptoError::decryption) << length;
  }
}

TEST(Channel, OpeningTwiceIsOutOfOrder) {
  Direction d;
  const Bytes m = d.sender.seal(text("once"));
  ASSERT_TRUE(d.receiver.open(m).ok());
  auto again = d.receiver.open(m);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), CryptoError::out_of_order);
  EXPECT_EQ(crypto_error_text(again.error()), "mensagem fora de ordem");
}

TEST(Channel, ReorderedMessagesOpenOnceBackInOrder) {
  Direction d;
  const Bytes m1 = d.sender.seal(text("first"));
  const Bytes m2 = d.sender.seal(text("second"));
  // Refusing message 1 while 0 is expected does not use it up; the same bytes open below once
  // their turn comes.
  auto early = d.receiver.open(m2);
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), CryptoError::out_of_order);
  EXPECT_EQ(d.receiver.open(m1).value(), text("first"));
  EXPECT_EQ(d.receiver.open(m2).value(), text("second"));
}

TEST(Channel, SealWithCounterIsTheSameSeal) {
  Direction d;
  std::uint64_t counter = 0;
  const Bytes a = seal_with_counter(d.key, counter, text("a"));
  EXPECT_EQ(counter, 1u);
  const Bytes b = d.sender.seal(text("a"));
  EXPECT_EQ(a, b);  // same key, same counter, same bytes
  EXPECT_EQ(d.receiver.open(a).value(), text("a"));
}

TEST(Channel, CopiesAndMovesKeepKeyAndCounter) {
  Direction d;
  d.sender.seal(text("x"));
  ChannelKey copy = d.sender;
  EXPECT_EQ(copy.counter(), 1u);
  EXPECT_EQ(copy.key(), d.key);
  // Each object advances its own counter from 1 to 2, so the copy and the original stay equal
  // without sharing state.
  EXPECT_EQ(copy.seal(text("y")), d.sender.seal(text("y")));  // same key and counter, own context
  ChannelKey moved = std::move(copy);
  EXPECT_EQ(moved.counter(), 2u);
  EXPECT_EQ(moved.key(), d.key);
  // The moved key carries on from counter 2, which shows in the first eight bytes.
  const Bytes third = moved.seal(text("z"));
  EXPECT_EQ(Bytes(third.begin(), third.begin() + 8), (Bytes{2, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace zr::crypto
