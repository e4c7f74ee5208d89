/*
 * Checks signing and verification of release packages, from the key setting to the final verdict.
 * Every test makes fresh keys, signs a short text and sends the Base64 forms through verify, which
 * reads the key, then the signature, then checks the bytes. The failure cases start from one good
 * signature and change a single part of it, so each message can be tied to one cause.
 */
#include "zr/framework/updater/signature.hpp"

#include <gtest/gtest.h>

#include "zr/base/base64.hpp"
#include "zr/framework/updater/release_signing.hpp"

namespace zr::framework::updater {
namespace {

std::string b64(std::string_view text) { return base64::encode(as_bytes(text)); }

struct Signed {
  SecretKey key = generate_secret_key();
  std::string artifact = "the release's bytes";
  // The whole multi-line signature text is encoded once more here, so the signature lines inside
  // are Base64 within Base64.
  std::string sig_base64(bool prehashed = true) const {
    return b64(signature_text(sign_artifact(key, as_bytes(artifact), "timestamp:1 file:zr.tar.gz", prehashed)));
  }
};

// The first step that fails decides the message: a bad key is reported even when the signature is
// bad too.
Status verify(const std::string& key_setting, const std::string& signature_base64, std::string_view artifact) {
  auto key = read_public_key(key_setting);
  if (!key) return fail(key.error());
  auto sig = read_signature(signature_base64);
  if (!sig) return fail(sig.error());
  return verify_bytes(*key, *sig, as_bytes(artifact));
}

TEST(Signature, KeySettingIs152CharactersAndReadsBack) {
  const SecretKey key = generate_secret_key();
  const std::string setting = public_key_setting(key.public_key());
  // 152 characters are 38 Base64 groups, so the text beneath has 112 to 114 bytes.
  EXPECT_EQ(setting.size(), 152u);
  auto read = read_public_key(setting);
  ASSERT_TRUE(read.ok()) << read.error().describe();
  EXPECT_EQ(*read, key.public_key());
  auto secret = read_secret_key_text(secret_key_text(key));
  ASSERT_TRUE(secret.ok());
  EXPECT_EQ(secret->seed, key.seed);
  EXPECT_EQ(secret->key_id, key.key_id);
}

TEST(Signature, BothAlgorithmsVerify) {
  Signed s;
  const std::string key = public_key_setting(s.key.public_key());
  // The key setting is the same for both forms; the two letters at the start of the signature line
  // tell the verifier which one was used.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const std::string sig = s.sig_base64(prehashed);
    EXPECT_TRUE(verify(key, sig, s.artifact).ok());
    auto tampered = verify(key, sig, s.artifact + "!");
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error().message, kVerificationFailed);
  }
}

TEST(Signature, FailuresHaveTheirOwnTexts) {
  Signed s;
  const std::string key = public_key_setting(s.key.public_key());
  const std::string good = s.sig_base64();
  auto text = signature_text(*read_signature(good));
  // Keeps only lines that end in a line break; a last piece without one would be dropped.
  const auto lines_of = [](const std::string& t) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = t.find('\n', start)) != std::string::npos; start = nl + 1) lines.push_back(t.substr(start, nl - start));
    return lines;
  };
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 4u);
  const auto join = [](std::vector<std::string> l) {
    std::string out;
    for (auto& x : l) out += x + "\n";
    return out;
  };
  // Works on a copy of the lines and encodes the whole text again, so the other three lines stay
  // valid.
  auto with_line = [&](std::size_t i, std::string value) {
    auto l = lines;
    l[i] = std::move(value);
    return b64(join(l));
  };
  // The trusted comment changed without its global signature.
  const std::string other_comment = with_line(2, "trusted comment: timestamp:2 file:zr.tar.gz");
  // Algorithm bytes "Ex".
  auto raw = *base64::decode(lines[1]);
  // Only the second byte changes. The line keeps its length and still decodes, which leaves the
  // algorithm as the reason for refusal.
  raw[1] = 'x';
  const std::string bad_algorithm = with_line(1, base64::encode(raw));

  const SecretKey other = generate_secret_key();
  struct Case {
    const char* name;
    std::string key;
    std::string sig;
    std::string_view error;
  };
  // Bad Base64 has its own message only in the outer layer: "###" gives kSignatureNotBase64, but
  // "@@@@" on an inner line gives kInvalidEncoding. The line cut to 96 characters is still 24
  // whole groups and decodes to 72 bytes, so it must be caught by its length.
  const Case cases[] = {
      {"another key", public_key_setting(other.public_key()), good, kDifferentKey},
      {"signature not Base64", key, "###", kSignatureNotBase64},
      {"key not Base64", "not base64!", good, kKeyNotBase64},
      {"three lines", key, b64(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n"), kInvalidEncoding},
      {"five lines", key, b64(text + "extra\n"), kInvalidEncoding},
      {"no untrusted prefix", key, with_line(0, "comment: x"), kInvalidEncoding},
      {"no trusted prefix", key, with_line(2, "comment: x"), kInvalidEncoding},
      {"short signature line", key, with_line(1, lines[1].substr(0, 96)), kInvalidEncoding},
      {"signature line not Base64", key, with_line(1, "@@@@"), kInvalidEncoding},
      {"global signature not Base64", key, with_line(3, "@@@@"), kInvalidEncoding},
      {"unknown algorithm", key, bad_algorithm, kUnsupportedAlgorithm},
      {"trusted comment changed", key, other_comment, kVerificationFailed},
      {"key text malformed", b64("untrusted comment: x\nAAAA\n"), good, kInvalidEncoding},
      {"empty signature", key, "", kInvalidEncoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = verify(c.key, c.sig, s.artifact);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, c.error);
  }
}

TEST(Signature, CarriageReturnsAndAFinalLineBreakAreTolerated) {
  Signed s;
  std::string text = signature_text(*read_signature(s.sig_base64()));
  std::string crlf;
  // Turns each line break into a carriage return and line feed, also after the trusted comment, so
  // the carriage return must not count as part of the signed comment.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(public_key_setting(s.key.public_key()), b64(crlf), s.artifact).ok());
  text.pop_back();  // no final line break
  EXPECT_TRUE(verify(public_key_setting(s.key.public_key()), b64(text), s.artifact).ok());
}

}  // namespace
}  // namespace zr::framework::updater
