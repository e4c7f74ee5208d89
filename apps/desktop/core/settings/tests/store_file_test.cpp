// The shared write path of every store: temporary file, flush, rename; the copy kept of a
// store that does not read; owner-only secret files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "store_file.hpp"
#include "test_dir.hpp"
#include "zr/settings/access.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/settings/settings.hpp"

namespace zr::settings {
namespace {

using testing::TestDir;

// One save and one load per store, so every store is checked through the same cases.
struct StoreCase {
  const char* file;
  Status (*save)(const std::filesystem::path&);
  unsigned secret_mode;  // 0: not a secret file
  bool (*loads_defaults)(const std::filesystem::path&);
};

const StoreCase kStores[] = {
    {"settings.json", [](const std::filesystem::path& d) { return save_settings_file(d, Settings{}); }, 0,
     [](const std::filesystem::path& d) { return load_settings(d) == Settings{}; }},
    {"recents.json", [](const std::filesystem::path& d) { return save_recents(d, {}); }, 0,
     [](const std::filesystem::path& d) { return load_recents(d).empty(); }},
    {"access.json", [](const std::filesystem::path& d) { return save_access_store(d, {}); }, 0600,
     [](const std::filesystem::path& d) { return load_access_store(d) == AccessStore{}; }},
    {"secrets.json", [](const std::filesystem::path& d) { return save_secrets(d, {}); }, 0600,
     [](const std::filesystem::path& d) { return load_secrets(d) == Secrets{}; }},
};

void set_mode(const std::filesystem::path& path, unsigned mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(StoreFile, AnUnparsableStoreIsKeptAsBadBeforeTheSaveReplacesIt) {
  for (const StoreCase& store : kStores) {
    TestDir dir;
    const std::string name = store.file;
    const std::string garbage = "\xEF\xBB\xBF{ not what the reader takes";
    dir.write(name, garbage);
    set_mode(dir / name, 0640);
    ASSERT_TRUE(store.save(dir.path()).ok()) << name;
    EXPECT_EQ(dir.read(name + ".bad"), garbage) << name;
    EXPECT_EQ(dir.mode(name + ".bad"), 0640u) << name;
    EXPECT_NE(dir.read(name), garbage) << name;

    // A later save of a good store keeps the old copy; a new bad one replaces it.
    ASSERT_TRUE(store.save(dir.path()).ok());
    EXPECT_EQ(dir.read(name + ".bad"), garbage) << name;
    dir.write(name, "second");
    set_mode(dir / name, 0600);
    ASSERT_TRUE(store.save(dir.path()).ok());
    EXPECT_EQ(dir.read(name + ".bad"), "second") << name;
    EXPECT_EQ(dir.mode(name + ".bad"), 0600u) << name;
  }
}

TEST(StoreFile, AReadableStoreLeavesNoCopy) {
  for (const StoreCase& store : kStores) {
    TestDir dir;
    ASSERT_TRUE(store.save(dir.path()).ok());
    ASSERT_TRUE(store.save(dir.path()).ok());
    EXPECT_FALSE(dir.exists(std::string(store.file) + ".bad")) << store.file;
    EXPECT_FALSE(dir.exists(std::string(store.file) + ".tmp")) << store.file;
  }
}

TEST(StoreFile, SecretStoresAreOwnerOnlyEvenOverAWideStaleTemporaryFile) {
  for (const StoreCase& store : kStores) {
    if (store.secret_mode == 0) continue;
    TestDir dir;
    const std::string temp = std::string(store.file) + ".tmp";
    dir.write(temp, "left over");
    set_mode(dir / temp, 0666);
    const mode_t old_umask = ::umask(0);
    const Status saved = store.save(dir.path());
    ::umask(old_umask);
    ASSERT_TRUE(saved.ok()) << store.file;
    EXPECT_EQ(dir.mode(store.file), store.secret_mode) << store.file;
  }
}

TEST(StoreFile, TheTemporaryNameIsNeverFollowedAsALink) {
  TestDir dir;
  dir.write("target", "keep me");
  std::filesystem::create_symlink(dir / "target", dir / "secrets.json.tmp");
  ASSERT_TRUE(save_secrets(dir.path(), Secrets{"h"}).ok());
  EXPECT_EQ(dir.read("target"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "secrets.json"));
  EXPECT_EQ(load_secrets(dir.path()).unattended_hash, "h");
}

TEST(StoreFile, AStoreTooLargeToReadIsMovedAsideWhole) {
  TestDir dir;
  {
    // Sparse: no disk space used for the hole.
    std::filesystem::path path = dir / "recents.json";
    dir.write("recents.json", "[");
    std::filesystem::resize_file(path, detail::kMaxStoreFileBytes + 1);
  }
  EXPECT_TRUE(load_recents(dir.path()).empty());
  ASSERT_TRUE(save_recents(dir.path(), {}).ok());
  EXPECT_EQ(std::filesystem::file_size(dir / "recents.json.bad"), detail::kMaxStoreFileBytes + 1);
  EXPECT_EQ(dir.read("recents.json"), "[]");
}

TEST(StoreFile, FiftyMegabytesOfGarbageAreKeptAside) {
  TestDir dir;
  std::string garbage(50u << 20, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= garbage.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(garbage.data() + i, &word, 8);
  }
  dir.write("access.json", garbage);
  const unsigned old_mode = dir.mode("access.json");
  EXPECT_TRUE(load_access_store(dir.path()).passwords.empty());
  ASSERT_TRUE(save_access_store(dir.path(), {}).ok());
  EXPECT_EQ(std::filesystem::file_size(dir / "access.json.bad"), garbage.size());
  EXPECT_EQ(dir.mode("access.json.bad"), old_mode);
  EXPECT_EQ(dir.mode("access.json"), 0600u);
}

TEST(StoreFile, AStoreThatIsADirectoryMakesTheSaveFail) {
  TestDir dir;
  std::filesystem::create_directories(dir / "settings.json" / "inside");
  EXPECT_FALSE(save_settings_file(dir.path(), Settings{}).ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json" / "inside"));
}

// A FIFO where a store should be (a writer may never come) reads as unreadable at once:
// defaults, no wait. The next save moves it aside and writes the store afresh. The same for a
// link to one.
TEST(StoreFile, AFifoInPlaceOfAStoreReadsAsUnreadableAndIsMovedAside) {
  for (const bool through_link : {false, true}) {
    for (const StoreCase& store : kStores) {
      SCOPED_TRACE(std::string(store.file) + (through_link ? " (link)" : ""));
      TestDir dir;
      const std::string name = store.file;
      if (through_link) {
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        std::filesystem::create_symlink(dir / "pipe", dir / name);
      } else {
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
      }
      EXPECT_EQ(detail::read_store_file(dir / name).outcome, detail::FileRead::Outcome::Unreadable);
      EXPECT_TRUE(store.loads_defaults(dir.path()));

      ASSERT_TRUE(store.save(dir.path()).ok());
      const auto kept = std::filesystem::symlink_status(dir / (name + ".bad")).type();
      EXPECT_EQ(kept, through_link ? std::filesystem::file_type::symlink : std::filesystem::file_type::fifo);
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / name)));
      if (store.secret_mode) { EXPECT_EQ(dir.mode(name), store.secret_mode); }
      EXPECT_TRUE(store.loads_defaults(dir.path()));
    }
  }
}

TEST(StoreFile, ReadWholeFileReportsMissingAndUnreadable) {
  TestDir dir;
  EXPECT_EQ(detail::read_store_file(dir / "none").outcome, detail::FileRead::Outcome::Missing);
  EXPECT_EQ(detail::read_store_file(dir.path()).outcome, detail::FileRead::Outcome::Unreadable);
  dir.write("f", "abc");
  const auto read = detail::read_store_file(dir / "f");
  EXPECT_EQ(read.outcome, detail::FileRead::Outcome::Read);
  EXPECT_EQ(read.bytes, "abc");
}

}  // namespace
}  // namespace zr::settings
