// Unpacking hostile and good archives, and switching versions in the versions folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "tar_writer.hpp"
#include "zr/framework/updater/install.hpp"
#include "zr/framework/updater/updater.hpp"

namespace zr::framework::updater {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// O_TMPFILE makes a file with no name, so a test has nothing to delete: the storage goes when the
// last descriptor closes. The descriptor moves into the returned object, which has to outlive any
// use of its fd(). The write leaves the file offset at the end, and this helper does not rewind
// it.
DownloadedFile archive_file(const Bytes& bytes) {
  UniqueFd fd(::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  EXPECT_TRUE(fd.valid());
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return DownloadedFile(std::move(fd), bytes.size());
}

// A file that cannot be opened reads as an empty string, so a comparison with a non-empty text
// also proves that the file exists.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own randomly named root, so parallel runs do not share a versions folder.
// Tests unpack and install in siblings of "outside", which stays empty unless an entry escapes or
// a test writes there itself.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zr-install-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "outside");
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A data area with versions/0.2.2/bin/zavel-remote and current -> 0.2.2.
  fs::path installed() {
    const fs::path program = root_ / "data/versions/0.2.2/bin/zavel-remote";
    fs::create_directories(program.parent_path());
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the permissions change.
    std::ofstream(program) << "old";
    fs::permissions(program, fs::perms::owner_all);
    // The target is relative and resolves against the versions folder, not against the working
    // directory.
    fs::create_directory_symlink("0.2.2", root_ / "data/versions/current");
    return program;
  }
  fs::path root_;
};

TEST_F(Install, HostileEntriesAreRefusedAndLeaveNothing) {
  struct Case {
    const char* name;
    std::vector<TarItem> items;
    const char* error;
  };
  // In the climbing case "s/s/../.." looks harmless as text: two steps down, two up. But s points
  // to ".", so s/s is still the root and the two ".." end two levels above it. A check that only
  // counts path components would let it through.
  const Case cases[] = {
      {"dot-dot", {file("bin/ok", "x"), file("../outside/evil", "x")}, "pacote recusado: caminho com \"..\""},
      {"dot-dot inside", {file("bin/../../outside/evil", "x")}, "pacote recusado: caminho com \"..\""},
      {"absolute", {file("/tmp/evil", "x")}, "pacote recusado: caminho absoluto"},
      {"link to the outside", {symlink("bin/out", "../../outside")}, "pacote recusado: link que sai da pasta"},
      {"absolute link", {symlink("out", "/etc")}, "pacote recusado: link que sai da pasta"},
      {"link climbing after descending", {dir("a"), symlink("s", "."), symlink("t", "s/s/../..")},
       "pacote recusado: link que sai da pasta"},
      {"through a link", {dir("real"), symlink("alias", "real"), file("alias/evil", "x")},
       "pacote recusado: caminho através de um link ou arquivo"},
      {"hard link", {{"h", '1', {}, "bin/ok", 0644}}, "pacote recusado: link físico"},
      {"character device", {{"dev", '3', {}, {}, 0600}}, "pacote recusado: arquivo especial"},
      {"fifo", {{"fifo", '6', {}, {}, 0600}}, "pacote recusado: arquivo especial"},
      {"repeated file", {file("a", "1"), file("a", "2")}, "pacote recusado: entrada repetida"},
      {"file over a link", {symlink("a", "b"), file("a", "2")}, "pacote recusado: entrada repetida"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one target, so each refusal must also leave the way clear for the next case.
    const fs::path target = root_ / "unpacked";
    auto archive = archive_file(tar_gz(c.items));
    auto s = unpack_archive(archive.fd(), target, {});
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message, c.error) << s.error().describe();
    // The first case puts a valid bin/ok before the bad entry, so this also covers entries that
    // came before the refusal.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  }
}

TEST_F(Install, LimitsOnSizeAndEntries) {
  UnpackLimits limits;
  // Each file has 60 bytes and would fit alone; together they make 120, so the limit must count
  // the whole archive and not single files.
  limits.max_bytes = 100;
  auto big = archive_file(tar_gz({file("a", std::string(60, 'a')), file("b", std::string(60, 'b'))}));
  auto s = unpack_archive(big.fd(), root_ / "u1", limits);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "pacote recusado: conteúdo grande demais");
  // Back to the defaults, so the 100-byte limit plays no part below. The three files are empty,
  // which leaves the entry count, 3 against 2, as the reason to refuse.
  limits = {};
  limits.max_entries = 2;
  auto many = archive_file(tar_gz({file("a", ""), file("b", ""), file("c", "")}));
  s = unpack_archive(many.fd(), root_ / "u2", limits);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "pacote recusado: entradas demais");
}

TEST_F(Install, GoodArchiveUnpacksWithSafeModes) {
  // The mode 04777 must come out as 0755: the setuid bit and write access for group and others are
  // dropped. "./" names the target itself and is accepted, and share/doc has no entry of its own,
  // so missing parents must be created.
  auto archive = archive_file(tar_gz({dir("./"), dir("bin/"), file("bin/zavel-remote", "new", 04777),
                                      file("share/doc/LEIA-ME", "texto"), symlink("bin/zr", "zavel-remote"),
                                      symlink("share/up", "../bin")}));
  const fs::path target = root_ / "unpacked";
  auto s = unpack_archive(archive.fd(), target, {});
  ASSERT_TRUE(s.ok()) << s.error().describe();
  EXPECT_EQ(read_text(target / "bin/zavel-remote"), "new");
  EXPECT_EQ(fs::status(target / "bin/zavel-remote").permissions(), fs::perms(0755));
  EXPECT_EQ(read_text(target / "share/doc/LEIA-ME"), "texto");
  EXPECT_EQ(fs::read_symlink(target / "bin/zr"), "zavel-remote");
  // Reads through share/up, whose "../bin" climbs out of share but stays inside the target. A rule
  // that refused every ".." in a link would break this.
  EXPECT_EQ(read_text(target / "share/up/zavel-remote"), "new");
}

TEST_F(Install, LocatesOnlyAProgramInsideTheVersionsFolder) {
  const fs::path program = installed();
  // The program is reached through the current link, yet the reported version is "0.2.2", so the
  // link has to be resolved before the version is taken from the path.
  auto layout = locate_install(root_ / "data", root_ / "data/versions/current/bin/zavel-remote");
  ASSERT_TRUE(layout.ok()) << layout.error().describe();
  EXPECT_EQ(layout->running_version, "0.2.2");
  EXPECT_EQ(layout->program, "bin/zavel-remote");
  // Compared in canonical form because the temporary folder may itself lie behind a link.
  EXPECT_EQ(layout->versions_dir, fs::canonical(root_ / "data/versions"));

  std::ofstream(root_ / "outside/zavel-remote") << "dev build";
  // One path is a real file outside the versions folder, the other need not exist on the test
  // machine; both must end in the same message.
  for (const fs::path& elsewhere : {root_ / "outside/zavel-remote", fs::path("/usr/bin/zavel-remote")}) {
    auto refused = locate_install(root_ / "data", elsewhere);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, kNotInstalledByUpdater);
  }
  // The program is a valid install, but the given data area has no versions folder.
  auto no_versions = locate_install(root_ / "nothing", program);
  EXPECT_FALSE(no_versions.ok());
}

TEST_F(Install, InstallSwitchesCurrentToTheNewVersion) {
  installed();
  auto layout = locate_install(root_ / "data", root_ / "data/versions/0.2.2/bin/zavel-remote");
  ASSERT_TRUE(layout.ok());
  // A half-finished folder of the same version from an earlier attempt is replaced, and the
  // work folders of an install that was cut short are cleared.
  fs::create_directories(root_ / "data/versions/0.3.0/junk");
  fs::create_directories(root_ / "data/versions/.staging-0123456789ab/bin");
  fs::create_symlink("0.2.2", root_ / "data/versions/.current-0123456789ab");
  auto archive = archive_file(tar_gz({file("bin/zavel-remote", "new", 0755)}));
  auto program = install_release(*layout, "0.3.0", archive, {});
  ASSERT_TRUE(program.ok()) << program.error().describe();
  // The result names the version's own folder and not the current link, so it keeps pointing to
  // this version after a later switch.
  EXPECT_EQ(*program, layout->versions_dir / "0.3.0/bin/zavel-remote");
  EXPECT_EQ(fs::read_symlink(root_ / "data/versions/current"), "0.3.0");
  EXPECT_EQ(read_text(root_ / "data/versions/current/bin/zavel-remote"), "new");
  EXPECT_FALSE(fs::exists(root_ / "data/versions/0.3.0/junk"));
  EXPECT_EQ(read_text(root_ / "data/versions/0.2.2/bin/zavel-remote"), "old");  // the old one stays
  // Nothing of the work is left behind.
  for (const auto& entry : fs::directory_iterator(root_ / "data/versions")) {
    // Covers the two planted work names as well as whatever this install made for itself.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(Install, ArchiveWithoutTheProgramChangesNothing) {
  installed();
  auto layout = locate_install(root_ / "data", root_ / "data/versions/0.2.2/bin/zavel-remote");
  ASSERT_TRUE(layout.ok());
  struct Case {
    const char* name;
    std::vector<TarItem> items;
    const char* error;
  };
  // In the link case bin/real is an executable file, so following the link would find a usable
  // program. The entry at the program's path must itself be a regular file.
  const Case cases[] = {
      {"missing", {file("bin/other", "x", 0755)}, "o pacote não contém o programa"},
      {"not executable", {file("bin/zavel-remote", "x", 0644)}, "o pacote não contém o programa"},
      {"a link", {file("bin/real", "x", 0755), symlink("bin/zavel-remote", "real")}, "o pacote não contém o programa"},
      {"hostile", {file("../evil", "x")}, "pacote recusado: caminho com \"..\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = archive_file(tar_gz(c.items));
    auto program = install_release(*layout, "0.3.0", archive, {});
    ASSERT_FALSE(program.ok());
    EXPECT_EQ(program.error().message, c.error);
    // One layout serves every case, which works only while a refused install leaves current and
    // the version folders as they were.
    EXPECT_EQ(fs::read_symlink(root_ / "data/versions/current"), "0.2.2");
    EXPECT_FALSE(fs::exists(root_ / "data/versions/0.3.0"));
  }
  // The version already running is refused although this archive is good; replacing its folder
  // would pull the program out from under the running process.
  auto same = install_release(*layout, "0.2.2", archive_file(tar_gz({file("bin/zavel-remote", "x", 0755)})), {});
  EXPECT_FALSE(same.ok());
}

}  // namespace
}  // namespace zr::framework::updater
