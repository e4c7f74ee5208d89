// The unattended-password store and the Argon2 hashing and verifying rules. Each real hash
// costs about 19 MiB and a few tens of milliseconds, so the tests share the ones they make.
#include <gtest/gtest.h>

#include "test_dir.hpp"
#include "zr/settings/secrets.hpp"

namespace zr::settings {
namespace {

using namespace std::string_literals;

using testing::TestDir;

const std::string kPassword = "correto-cavalo";

const std::string& shared_hash() {
  static const std::string hash = hash_unattended_password(kPassword).value();
  return hash;
}

TEST(SecretsJson, FormsAndReader) {
  EXPECT_EQ(secrets_write_pretty({}).value(), "{\n  \"unattended_hash\": null\n}");
  EXPECT_EQ(secrets_write_pretty(Secrets{"$argon2id$x"}).value(),
            "{\n  \"unattended_hash\": \"$argon2id$x\"\n}");
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::optional<std::string> hash;
  };
  const Case cases[] = {
      {"null", R"({"unattended_hash":null})", true, std::nullopt},
      {"missing key", R"({"other":1})", true, std::nullopt},
      {"text", R"({"unattended_hash":"h","other":[1]})", true, "h"},
      {"array form", R"(["h"])", true, "h"},
      {"number", R"({"unattended_hash":5})", false, std::nullopt},
      {"given twice", R"({"unattended_hash":"a","unattended_hash":"b"})", false, std::nullopt},
      {"not JSON", "senha", false, std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", false, std::nullopt},
      {"truncated", R"({"unattended_hash":"a)", false, std::nullopt},
      {"NUL after the document", "{\"unattended_hash\":\"h\"}\0x"s, false, std::nullopt},
      {"two elements", R"(["a","b"])", false, std::nullopt},
      {"deep nesting", std::string(100000, '{'), false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = secrets_from_json(c.text);
    EXPECT_EQ(read.ok(), c.ok) << c.name;
    if (read.ok()) {
      EXPECT_EQ(read->unattended_hash, c.hash) << c.name;
    }
  }
}

class SecretsStore : public ::testing::Test {
 protected:
  TestDir dir;
};

TEST_F(SecretsStore, MissingNullOrMalformedFileMeansNoHash) {
  EXPECT_FALSE(load_secrets(dir.path()).unattended_hash.has_value());
  for (const char* bytes : {R"({"unattended_hash":null})", "not json", R"({"unattended_hash":1})"}) {
    dir.write("secrets.json", bytes);
    EXPECT_FALSE(load_secrets(dir.path()).unattended_hash.has_value()) << bytes;
  }
}

TEST_F(SecretsStore, SaveThenClearWritesNull) {
  const mode_t old_umask = ::umask(0);
  ASSERT_TRUE(save_secrets(dir.path(), Secrets{"h"}).ok());
  ::umask(old_umask);
  EXPECT_EQ(load_secrets(dir.path()).unattended_hash, "h");
  EXPECT_EQ(dir.mode("secrets.json"), 0600u);
  ASSERT_TRUE(save_secrets(dir.path(), Secrets{}).ok());
  EXPECT_EQ(dir.read("secrets.json"), "{\n  \"unattended_hash\": null\n}");
  EXPECT_FALSE(dir.exists("secrets.json.tmp"));
}

TEST_F(SecretsStore, RemovingTheFileLeavesNoHash) {
  ASSERT_TRUE(save_secrets(dir.path(), Secrets{"h"}).ok());
  ASSERT_TRUE(remove_secrets(dir.path()).ok());
  EXPECT_FALSE(dir.exists("secrets.json"));
  EXPECT_EQ(load_secrets(dir.path()).unattended_hash, std::nullopt);
  EXPECT_TRUE(remove_secrets(dir.path()).ok());  // nothing there: nothing to do

  std::filesystem::create_directories(dir / "secrets.json" / "inside");
  const Status refused = remove_secrets(dir.path());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "removendo secrets.json");
}

TEST(UnattendedHash, HasThePhcFormAndVerifies) {
  const std::string& hash = shared_hash();
  EXPECT_EQ(hash.size(), 97u);
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << hash;
  EXPECT_TRUE(verify_unattended_password(hash, kPassword));
  EXPECT_FALSE(verify_unattended_password(hash, kPassword + "x"));
  EXPECT_FALSE(verify_unattended_password(hash, ""));
}

TEST(UnattendedHash, SamePasswordTwiceGivesTwoHashesThatBothVerify) {
  const std::string second = hash_unattended_password(kPassword).value();
  EXPECT_NE(second, shared_hash());
  EXPECT_TRUE(verify_unattended_password(second, kPassword));
}

TEST(UnattendedHash, MinimumCountsUnicodeCharacters) {
  struct Case {
    const char* name;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"seven ASCII", "1234567", false},
      {"seven accented (14 bytes)", "áéíóúãõ", false},
      {"four outside the BMP (16 bytes)", "😀😁😂😃", false},
      {"empty", "", false},
      {"eight accented (16 bytes)", "áéíóúãõç", true},
  };
  for (const Case& c : cases) {
    const auto hash = hash_unattended_password(c.password);
    EXPECT_EQ(hash.ok(), c.accepted) << c.name;
    if (!hash.ok()) {
      EXPECT_EQ(hash.error().message, "a senha precisa ter pelo menos 8 caracteres") << c.name;
    } else {
      EXPECT_TRUE(verify_unattended_password(*hash, c.password)) << c.name;
    }
  }
}

TEST(UnattendedHash, OtherParametersAndVariantsStillVerify) {
  const Bytes salt(16, 0x42);
  // A larger memory size, more passes, two lanes: everything is read from the text.
  const std::string bigger =
      hash_password_argon2id(kPassword, salt, Argon2Cost{65536, 3, 2}).value();
  EXPECT_TRUE(bigger.starts_with("$argon2id$v=19$m=65536,t=3,p=2$"));
  EXPECT_TRUE(verify_unattended_password(bigger, kPassword));
  EXPECT_FALSE(verify_unattended_password(bigger, "outra-senha"));

  // Without "$v=" the version is 19, so the same hash with the version left out verifies.
  const std::string small = hash_password_argon2id(kPassword, salt, Argon2Cost{64, 1, 1}).value();
  std::string no_version = small;
  no_version.erase(no_version.find("$v=19"), 5);
  EXPECT_TRUE(verify_unattended_password(no_version, kPassword)) << no_version;

  // Naming version 16 changes the result, so it no longer matches.
  std::string version16 = small;
  version16.replace(version16.find("v=19"), 4, "v=16");
  EXPECT_FALSE(verify_unattended_password(version16, kPassword));
  // Another algorithm name changes the result too.
  std::string argon2i = small;
  argon2i.replace(0, 9, "$argon2i");
  EXPECT_FALSE(verify_unattended_password(argon2i, kPassword));
}

TEST(UnattendedHash, UnreadableOrOversizedTextsFailWithoutHashing) {
  const std::string& good = shared_hash();
  const std::string tail = good.substr(good.find("$", 20));  // "$salt$hash" after the cost
  const std::string cases[] = {
      "",
      "argon2id",
      "$argon2id",
      "$argon2x$v=19$m=19456,t=2,p=1" + tail,
      "$argon2id$v=20$m=19456,t=2,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2" + tail,
      "$argon2id$v=19$t=2,m=19456,p=1" + tail,
      "$argon2id$v=19$m=019456,t=2,p=1" + tail,
      "$argon2id$v=19$m=-1,t=2,p=1" + tail,
      "$argon2id$v=19$m=99999999999,t=2,p=1" + tail,
      // Beyond the verification limits: refused before libargon2 is called.
      "$argon2id$v=19$m=4194304,t=2,p=1" + tail,
      "$argon2id$v=19$m=262145,t=1,p=1" + tail,
      "$argon2id$v=19$m=19456,t=17,p=1" + tail,
      "$argon2id$v=19$m=19456,t=4294967295,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2,p=9" + tail,
      "$argon2id$v=19$m=19456,t=0,p=1" + tail,
      "$argon2id$v=19$m=19456,t=2,p=0" + tail,
      "$argon2id$v=19$m=19456,t=2,p=1$$" + good.substr(good.rfind('$') + 1),
      "$argon2id$v=19$m=19456,t=2,p=1" + tail + "=",
      "$argon2id$v=19$m=19456,t=2,p=1" + tail + "$",
      good.substr(0, good.size() - 1) + "!",
      good + "$extra",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(verify_unattended_password(text, kPassword)) << text;
  }
}

}  // namespace
}  // namespace zr::settings
