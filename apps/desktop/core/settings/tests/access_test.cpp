// The saved-password vault and the access store with the session manager's operations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "test_dir.hpp"
#include "zr/base/base64.hpp"
#include "zr/settings/access.hpp"

namespace zr::settings {
namespace {

using namespace std::string_literals;

using testing::TestDir;

crypto::Key32 secret_of(std::uint8_t fill) {
  crypto::Key32 key{};
  key.fill(fill);
  return key;
}

TEST(Vault, KeyIsHkdfOfTheIdentitySecretWithTheFixedLabels) {
  const crypto::Key32 secret = secret_of(7);
  const crypto::Key32 key = vault_key(secret);
  const crypto::Digest32 prk = crypto::hkdf_extract(as_bytes(kVaultSaltLabel), secret);
  EXPECT_EQ(key, crypto::hkdf_expand32(prk, as_bytes(kVaultInfoLabel)));
  EXPECT_EQ(kVaultSaltLabel.size(), 21u);
  EXPECT_EQ(kVaultInfoLabel.size(), 22u);
  EXPECT_NE(vault_key(secret_of(8)), key);
}

TEST(Vault, SealedTextLayoutAndRoundTrip) {
  const crypto::Key32 secret = secret_of(1);
  for (const std::string& password :
       std::vector<std::string>{"", "a", "senha-secreta", "çãõ 😀", std::string(300, 'x')}) {
    const std::string sealed = vault_seal(secret, "761709175", password);
    EXPECT_EQ(sealed.size(), 4 * ((password.size() + 28 + 2) / 3)) << password;
    const auto bytes = base64::decode(sealed);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), password.size() + 28);
    EXPECT_EQ(vault_open(secret, "761709175", sealed), password);
  }
  EXPECT_EQ(vault_seal(secret, "1", "").size(), 40u);
  EXPECT_NE(vault_seal(secret, "1", "x"), vault_seal(secret, "1", "x"));  // fresh nonce each time
}

TEST(Vault, OpeningFailsForEveryKindOfMismatch) {
  const crypto::Key32 secret = secret_of(1);
  const std::string sealed = vault_seal(secret, "761709175", "senha");
  Bytes altered = base64::decode(sealed).value();
  altered[14] ^= 1;
  const Bytes short27(27, 0);
  struct Case {
    const char* name;
    crypto::Key32 secret;
    std::string device_id;
    std::string sealed;
  };
  const Case cases[] = {
      {"another device ID", secret, "761709176", sealed},
      {"grouped device ID", secret, "761 709 175", sealed},
      {"another installation", secret_of(2), "761709175", sealed},
      {"altered ciphertext", secret, "761709175", base64::encode(altered)},
      {"27 bytes", secret, "761709175", base64::encode(short27)},
      {"not Base64", secret, "761709175", "not base64!"},
      {"padding missing", secret, "761709175", sealed.substr(0, sealed.size() - 1)},
      {"URL-safe alphabet", secret, "761709175", "____" + sealed.substr(4)},
      {"empty text", secret, "761709175", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(vault_open(c.secret, c.device_id, c.sealed).has_value()) << c.name;
  }
}

TEST(Vault, PlaintextThatIsNotUtf8DoesNotOpen) {
  const crypto::Key32 secret = secret_of(3);
  const std::string sealed = vault_seal(secret, "1", "\xff\xfe");
  EXPECT_FALSE(vault_open(secret, "1", sealed).has_value());
}

TEST(AccessStoreJson, FormsAndReader) {
  EXPECT_EQ(access_store_write_pretty({}).value(), "{\n  \"passwords\": {}\n}");
  AccessStore store;
  store.passwords["761709175"] = "AAAA";
  store.passwords["123456789"] = "BBBB";
  const std::string pretty = access_store_write_pretty(store).value();
  EXPECT_EQ(pretty,
            "{\n  \"passwords\": {\n    \"123456789\": \"BBBB\",\n    \"761709175\": \"AAAA\"\n  }\n}");
  EXPECT_EQ(access_store_from_json(pretty).value_or({}), store);

  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::size_t entries;
  };
  const Case cases[] = {
      {"missing passwords", R"({"other":1})", true, 0},
      {"empty object", "{}", true, 0},
      {"array form", R"([{"1":"x","2":"y"}])", true, 2},
      {"empty array form", "[]", true, 0},
      {"non-text value", R"({"passwords": {"761709175": 5}})", false, 0},
      {"null value", R"({"passwords": {"761709175": null}})", false, 0},
      {"passwords twice", R"({"passwords":{},"passwords":{}})", false, 0},
      {"passwords not a map", R"({"passwords":["x"]})", false, 0},
      {"passwords null", R"({"passwords":null})", false, 0},
      {"two array elements", R"([{},{}])", false, 0},
      {"top-level text", R"("x")", false, 0},
      {"byte-order mark", "\xEF\xBB\xBF{}", false, 0},
      {"truncated", R"({"passwords":{"1":"x")", false, 0},
      {"NUL after the document", "{}\0garbage"s, false, 0},
      {"deep nesting", std::string(100000, '['), false, 0},
      {"deep nesting in an unknown member",
       R"({"x":)" + std::string(50000, '[') + std::string(50000, ']') + R"(,"passwords":{"1":"a"}})",
       true, 1},
  };
  for (const Case& c : cases) {
    const auto read = access_store_from_json(c.text);
    EXPECT_EQ(read.ok(), c.ok) << c.name;
    if (read.ok()) {
      EXPECT_EQ(read->passwords.size(), c.entries) << c.name;
    }
  }
  EXPECT_EQ(access_store_from_json(R"({"passwords": {"761709175": 5}})").error().message,
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(access_store_from_json(R"({"passwords":{},"passwords":{}})").error().message,
            "duplicate field `passwords`");
}

class AccessOperations : public ::testing::Test {
 protected:
  TestDir dir;
  crypto::Identity identity = crypto::Identity::from_secret(secret_of(5));
};

TEST_F(AccessOperations, NoFileMeansNothingSavedAndForgetCreatesAnEmptyStore) {
  EXPECT_FALSE(has_saved_password(dir.path(), "761709175"));
  EXPECT_FALSE(saved_access_password(dir.path(), identity, "761709175").has_value());
  EXPECT_FALSE(dir.exists("access.json"));
  ASSERT_TRUE(forget_access_password(dir.path(), "761709175").ok());
  EXPECT_EQ(dir.read("access.json"), "{\n  \"passwords\": {}\n}");
}

TEST_F(AccessOperations, RememberThenReadBackOnlyUnderTheSameId) {
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "761709175", "senha 1").ok());
  EXPECT_EQ(saved_access_password(dir.path(), identity, "761709175"), "senha 1");
  EXPECT_TRUE(has_saved_password(dir.path(), "761709175"));
  EXPECT_FALSE(saved_access_password(dir.path(), identity, "123456789").has_value());
  EXPECT_FALSE(has_saved_password(dir.path(), "123456789"));

  // Another installation's identity opens nothing.
  const auto other = crypto::Identity::from_secret(secret_of(6));
  EXPECT_FALSE(saved_access_password(dir.path(), other, "761709175").has_value());
  EXPECT_TRUE(has_saved_password(dir.path(), "761709175"));
}

TEST_F(AccessOperations, RememberingTwiceKeepsOneNewerEntry) {
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "761709175", "one").ok());
  const std::string first = load_access_store(dir.path()).passwords.at("761709175");
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "761709175", "two").ok());
  const AccessStore store = load_access_store(dir.path());
  ASSERT_EQ(store.passwords.size(), 1u);
  const std::string second = store.passwords.at("761709175");
  EXPECT_NE(first.substr(0, 16), second.substr(0, 16));  // the 12-byte nonce is new
  EXPECT_EQ(saved_access_password(dir.path(), identity, "761709175"), "two");
}

TEST_F(AccessOperations, ACopiedEntryDoesNotOpenButStillCounts) {
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "761709175", "senha").ok());
  AccessStore store = load_access_store(dir.path());
  store.passwords["123456789"] = store.passwords.at("761709175");
  ASSERT_TRUE(save_access_store(dir.path(), store).ok());
  EXPECT_FALSE(saved_access_password(dir.path(), identity, "123456789").has_value());
  EXPECT_TRUE(has_saved_password(dir.path(), "123456789"));
}

TEST_F(AccessOperations, ForgetRemovesOnlyThatEntry) {
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "1", "a").ok());
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "2", "b").ok());
  ASSERT_TRUE(forget_access_password(dir.path(), "1").ok());
  EXPECT_FALSE(has_saved_password(dir.path(), "1"));
  EXPECT_EQ(saved_access_password(dir.path(), identity, "2"), "b");
}

TEST_F(AccessOperations, MalformedStoreReadsEmpty) {
  dir.write("access.json", R"({"passwords": {"761709175": 5}})");
  EXPECT_TRUE(load_access_store(dir.path()).passwords.empty());
  EXPECT_FALSE(has_saved_password(dir.path(), "761709175"));
}

TEST_F(AccessOperations, StoreAndTemporaryFileAreCreatedOwnerOnly) {
  const mode_t old_umask = ::umask(0);  // even with no umask to narrow it
  ASSERT_TRUE(remember_access_password(dir.path(), identity, "1", "a").ok());
  ::umask(old_umask);
  EXPECT_EQ(dir.mode("access.json"), 0600u);
}

}  // namespace
}  // namespace zr::settings
