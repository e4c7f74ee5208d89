// Loading or creating `identity.key`.
//
// The file holds the 32-byte seed and nothing else. A missing file means a first start: a new
// key is made. A file that is there but unusable (wrong length, not a regular file, read
// error) is also replaced by a new key, but losing it loses the device ID and every saved
// password, so the old file is first moved aside to `identity.key.bad` for the user to recover;
// if it cannot be moved, nothing is overwritten and loading fails. New keys go through
// `identity.key.tmp` (0600, fsync, rename) so a crash never leaves a short key file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "zr/base/file_io.hpp"
#include "zr/base/log.hpp"
#include "zr/base/unique_fd.hpp"
#include "zr/crypto/identity.hpp"

namespace zr::crypto {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "zavel_remote_lib::identity";
constexpr const char* kWriteError = "gravando identity.key";

// Creates the data directory and its missing parents; the ones made here get mode 0700.
Status create_private_directories(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = dir; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(dir, ec);
  if (ec) return fail(fs::filesystem_error("cannot create directories", dir, ec).what());
  for (const fs::path& p : missing) {
    fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return {};
}

enum class KeyFile { usable, missing, unusable };

struct KeyRead {
  KeyFile state = KeyFile::missing;
  Key32 key{};
  std::string problem;  // why an unusable file was refused
};

KeyRead read_key_file(const fs::path& path) {
  KeyRead result;
  // O_NONBLOCK: a FIFO under the key's name must not hang the start-up.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    const int code = errno;
    if (code == ENOENT) return result;
    result.state = KeyFile::unusable;
    result.problem = os_error(code);
    return result;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.state = KeyFile::unusable;
    result.problem = "não é um arquivo comum";
    return result;
  }
  // One byte more than a key tells a long file from a good one without reading it all.
  std::uint8_t buffer[33];
  std::size_t total = 0;
  while (total < sizeof buffer) {
    const ssize_t n = ::read(fd.get(), buffer + total, sizeof buffer - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.state = KeyFile::unusable;
      result.problem = os_error(errno);
      wipe(buffer);
      return result;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (total != result.key.size()) {
    result.state = KeyFile::unusable;
    result.problem = total > result.key.size() ? "mais de 32 bytes" : std::to_string(total) + " bytes";
  } else {
    result.state = KeyFile::usable;
    std::copy(buffer, buffer + total, result.key.begin());
  }
  wipe(buffer);
  return result;
}

// Moves an unusable key file aside to identity.key.bad (0600), replacing an older one.
Status move_aside(const fs::path& key_path, const fs::path& bad_path, const std::string& problem) {
  if (::rename(key_path.c_str(), bad_path.c_str()) != 0) return fail(kWriteError, os_error(errno));
  auto log = log::get(kLogTarget);
  if (::chmod(bad_path.c_str(), 0600) != 0) {
    log->warn("não foi possível restringir {}: {}", bad_path.string(), os_error(errno));
  }
  log->warn("identity.key inutilizável ({}); movido para {}; uma nova identidade será criada", problem,
            bad_path.string());
  return {};
}

// Writes the key through identity.key.tmp: 0600, fsync, rename over identity.key. Written
// straight from `key`, so no copy of the secret is left in freed memory.
Status write_key_file(const fs::path& dir, const Key32& key) {
  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  return replace_file(dir / kIdentityFileName, bytes, 0600, kWriteError, FileMode::Exact);
}

}  // namespace

Result<Identity> load_or_create_identity(const fs::path& data_dir) {
  if (Status made = create_private_directories(data_dir); !made) return fail(made.error());
  const fs::path key_path = data_dir / kIdentityFileName;

  KeyRead read = read_key_file(key_path);
  if (read.state == KeyFile::usable) {
    Identity identity = Identity::from_secret(read.key);
    wipe(read.key);
    return identity;
  }
  if (read.state == KeyFile::unusable) {
    if (Status moved = move_aside(key_path, data_dir / "identity.key.bad", read.problem); !moved) {
      return fail(moved.error());
    }
  }

  Key32 secret = random_array<32>();
  if (Status written = write_key_file(data_dir, secret); !written) {
    wipe(secret);
    return fail(written.error());
  }
  Identity identity = Identity::from_secret(secret);
  wipe(secret);
  return identity;
}

}  // namespace zr::crypto
