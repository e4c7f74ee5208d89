/*
 * Checks how an identity is built from a 32-byte seed, how its public part is presented, and how
 * it is kept on disk between starts. The file tests share a fixture holding a temporary directory
 * and call load_or_create_identity on it after preparing some state: nothing there, a good key, a
 * key of the wrong length, or an obstacle in the way. The rule they defend is that a usable key is
 * kept, an unusable one is moved to identity.key.bad before a new one is written, and a key that
 * cannot be moved is never overwritten.
 */
#include "zr/crypto/identity.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "hex.hpp"
#include "zr/base/base64.hpp"
#include "zr/base/testing/temp_dir.hpp"

namespace zr::crypto {
namespace {

namespace fs = std::filesystem;
using testing::array_from_hex;

TEST(Identity, BuildsTheKeyPairFromTheSeed) {
  const Key32 seed = array_from_hex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Identity identity = Identity::from_secret(seed);
  EXPECT_EQ(identity.secret_key(), seed);
  EXPECT_EQ(identity.public_key(),
            array_from_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  EXPECT_EQ(identity.device_id(), device_id_from_key(identity.public_key()));
  const Bytes message{1, 2, 3};
  EXPECT_TRUE(ed25519_verify(identity.public_key(), message, identity.sign(message)));
}

TEST(Identity, PublicInfoAndItsJson) {
  const Identity identity = Identity::from_secret(Key32{});
  const IdentityInfo info = identity_public_info(identity);
  EXPECT_EQ(info.device_id, identity.device_id());
  EXPECT_EQ(info.device_id_formatted, format_device_id(identity.device_id()));
  // 32 bytes are ten groups of three plus two left over: 40 characters, then three more and a
  // single '=', 44 in all.
  EXPECT_EQ(info.public_key.size(), 44u);
  EXPECT_EQ(info.public_key.back(), '=');
  EXPECT_EQ(base64::decode(info.public_key), Bytes(identity.public_key().begin(), identity.public_key().end()));

  // Literal values keep the JSON check independent of key derivation and fix the field names and
  // their order.
  const IdentityInfo fixed{"761709175", "761 709 175", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="};
  EXPECT_EQ(identity_info_write_json(fixed),
            R"({"device_id":"761709175","device_id_formatted":"761 709 175",)"
            R"("public_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="})");
}

TEST(Identity, PublicKeyTextIsAlways44CharactersEndingInPadding) {
  for (int i = 0; i < 50; ++i) {
    const std::string text = identity_public_info(Identity::from_secret(random_array<32>())).public_key;
    ASSERT_EQ(text.size(), 44u) << text;
    ASSERT_EQ(text.back(), '=') << text;
    // Index 42 is the last data character, so this rules out a second padding character.
    ASSERT_NE(text[42], '=') << text;
  }
}

// A fresh data directory under the system's temporary folder, removed afterwards.
class IdentityFile : public ::testing::Test {
 protected:
  // Both paths are built from dir_ on each call, so a test may point dir_ elsewhere and still use
  // these helpers.
  fs::path key_path() const { return dir_ / "identity.key"; }
  fs::path bad_path() const { return dir_ / "identity.key.bad"; }

  // Fatal gtest assertions need a function returning void. A failure here ends this helper but not
  // the test that called it.
  static void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  // A file that cannot be opened reads as empty, so size or content checks on the result also
  // catch a missing file.
  static Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The mask drops the file-type bits and keeps the permissions along with setuid, setgid and
  // sticky, so a comparison with 0600 also proves those three are clear.
  static unsigned mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  // The order of these three members matters, since each path is computed from the one before.
  // dir_ is not created here: tests that need it to exist create it themselves, which leaves the
  // first-start case untouched.
  TempDir temp_{"zr-identity"};
  fs::path root_ = temp_.path();
  fs::path dir_ = root_ / "data";
};

TEST_F(IdentityFile, FirstStartCreatesPrivateDirectoriesAndKey) {
  dir_ = root_ / "a" / "b" / "data";
  auto identity = load_or_create_identity(dir_);
  ASSERT_TRUE(identity.ok()) << identity.error().describe();

  // Each level that had to be created must be private, not just the last one.
  for (const fs::path& made : {root_ / "a", root_ / "a" / "b", dir_}) EXPECT_EQ(mode_of(made), 0700u) << made;
  EXPECT_EQ(mode_of(key_path()), 0600u);
  const Bytes stored = read_file(key_path());
  EXPECT_EQ(stored, Bytes(identity->secret_key().begin(), identity->secret_key().end()));
  EXPECT_FALSE(fs::exists(dir_ / "identity.key.tmp"));
  EXPECT_FALSE(fs::exists(bad_path()));
}

// The 0700 mode applies to directories the call creates. One that already exists keeps the owner's
// choice, here 0750.
TEST_F(IdentityFile, ExistingDirectoryKeepsItsMode) {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(load_or_create_identity(dir_).ok());
  EXPECT_EQ(mode_of(dir_), 0750u);
}

TEST_F(IdentityFile, A32ByteFileIsUsedOnEveryStart) {
  fs::create_directories(dir_);
  Key32 seed{};
  seed[0] = 7;
  write_file(key_path(), Bytes(seed.begin(), seed.end()));
  const std::string expected = Identity::from_secret(seed).device_id();
  for (int start = 0; start < 3; ++start) {
    auto identity = load_or_create_identity(dir_);
    ASSERT_TRUE(identity.ok()) << identity.error().describe();
    EXPECT_EQ(identity->device_id(), expected);
    EXPECT_EQ(identity->secret_key(), seed);
  }
  EXPECT_EQ(read_file(key_path()), Bytes(seed.begin(), seed.end()));
  EXPECT_FALSE(fs::exists(bad_path()));
}

// The second call has to read back what the first wrote; generating again would give a different
// random key.
TEST_F(IdentityFile, CreatedKeyIsStableAcrossStarts) {
  auto first = load_or_create_identity(dir_);
  auto second = load_or_create_identity(dir_);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->device_id(), second->device_id());
}

TEST_F(IdentityFile, WrongLengthIsMovedAsideAndReplaced) {
  // 31 and 33 sit on either side of the one valid length, 0 is an empty file, and 64 and 4096 make
  // sure a longer file is not cut down to its first 32 bytes and accepted.
  for (const std::size_t length : {0u, 1u, 31u, 33u, 64u, 4096u}) {
    SCOPED_TRACE(length);
    fs::create_directories(dir_);
    Bytes old(length, 0x5a);
    write_file(key_path(), old);
    // Starting from 0604 shows that moving the file aside also tightens its mode: even a rejected
    // key file may hold secret bytes.
    fs::permissions(key_path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);

    auto identity = load_or_create_identity(dir_);
    ASSERT_TRUE(identity.ok()) << identity.error().describe();
    EXPECT_EQ(read_file(bad_path()), old);
    EXPECT_EQ(mode_of(bad_path()), 0600u);
    const Bytes stored = read_file(key_path());
    EXPECT_EQ(stored, Bytes(identity->secret_key().begin(), identity->secret_key().end()));
    EXPECT_EQ(mode_of(key_path()), 0600u);
    // Clears the .bad file as well, so the next length starts from an empty state.
    fs::remove_all(dir_);
  }
}

TEST_F(IdentityFile, AnOlderBadFileIsReplaced) {
  fs::create_directories(dir_);
  // The two files differ in length and fill, so the check below can tell which of them ended up
  // under the .bad name.
  write_file(bad_path(), Bytes(31, 1));
  write_file(key_path(), Bytes(33, 2));
  ASSERT_TRUE(load_or_create_identity(dir_).ok());
  EXPECT_EQ(read_file(bad_path()), Bytes(33, 2));
  EXPECT_EQ(read_file(key_path()).size(), 32u);
}

TEST_F(IdentityFile, UnreadableKeyIsMovedAsideAndReplaced) {
  // A directory under the key's name cannot be read as a file (root reads any mode, so a
  // chmod 000 file would not do), but it can still be moved aside.
  fs::create_directories(key_path() / "inside");
  auto identity = load_or_create_identity(dir_);
  ASSERT_TRUE(identity.ok()) << identity.error().describe();
  // The nested directory arriving under the new name shows that the entry was moved whole rather
  // than deleted and recreated.
  EXPECT_TRUE(fs::is_directory(bad_path() / "inside"));
  EXPECT_EQ(read_file(key_path()).size(), 32u);
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so a
// plain blocking open would stall the start for good.
TEST_F(IdentityFile, FifoUnderTheKeysNameDoesNotHangTheStart) {
  fs::create_directories(dir_);
  ASSERT_EQ(::mkfifo(key_path().c_str(), 0600), 0);
  auto identity = load_or_create_identity(dir_);
  ASSERT_TRUE(identity.ok()) << identity.error().describe();
  EXPECT_TRUE(fs::is_fifo(bad_path()));
  EXPECT_EQ(read_file(key_path()).size(), 32u);
}

TEST_F(IdentityFile, KeyThatCannotBeMovedAsideIsLeftAlone) {
  // rename() cannot put a file over a non-empty directory: the old key must survive.
  fs::create_directories(bad_path() / "occupied");
  write_file(key_path(), Bytes(31, 9));
  auto identity = load_or_create_identity(dir_);
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error().message, "gravando identity.key");
  EXPECT_FALSE(identity.error().cause.empty());
  // Writing a new key at this point would destroy the one copy of the old bytes, so the call has
  // to fail and leave them in place.
  EXPECT_EQ(read_file(key_path()), Bytes(31, 9));
  EXPECT_TRUE(fs::is_directory(bad_path() / "occupied"));
}

TEST_F(IdentityFile, WriteFailureIsReportedWithItsCause) {
  // The temporary file's name is taken by a non-empty directory, so the key cannot be written.
  fs::create_directories(dir_ / "identity.key.tmp" / "occupied");
  auto identity = load_or_create_identity(dir_);
  ASSERT_FALSE(identity.ok());
  EXPECT_EQ(identity.error().message, "gravando identity.key");
  EXPECT_FALSE(identity.error().cause.empty());
  EXPECT_FALSE(fs::exists(key_path()));
}

// An interrupted earlier write can leave this file behind. It must neither block the new key nor
// survive it.
TEST_F(IdentityFile, LeftoverTemporaryFileIsReplaced) {
  fs::create_directories(dir_);
  write_file(dir_ / "identity.key.tmp", Bytes(5, 3));
  auto identity = load_or_create_identity(dir_);
  ASSERT_TRUE(identity.ok()) << identity.error().describe();
  EXPECT_EQ(read_file(key_path()).size(), 32u);
  EXPECT_FALSE(fs::exists(dir_ / "identity.key.tmp"));
}

// A path that runs through a regular file cannot be created as a directory. The message has to
// differ from the key-writing one, so the two failures can be told apart.
TEST_F(IdentityFile, DataDirectoryThatCannotBeMadeIsAnError) {
  write_file(root_ / "plain-file", Bytes{1});
  auto identity = load_or_create_identity(root_ / "plain-file" / "data");
  ASSERT_FALSE(identity.ok());
  EXPECT_NE(identity.error().message, "gravando identity.key");
  EXPECT_FALSE(identity.error().message.empty());
}

}  // namespace
}  // namespace zr::crypto
