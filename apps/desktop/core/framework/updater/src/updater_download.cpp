// The download into a private temporary file, and the signature check over it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "download_file.hpp"
#include "https_fetch.hpp"
#include "user_agent.hpp"
#include "zr/framework/updater/signature.hpp"
#include "zr/framework/updater/updater.hpp"

namespace zr::framework::updater {
namespace {

namespace asio = boost::asio;

std::string errno_text(int error) { return std::strerror(error); }

// A read-only mapping of the whole file, for the one algorithm that signs the bytes themselves.
class Mapping {
 public:
  // mmap refuses a length of zero, so an empty file is left unmapped: data_ stays null, ok() is
  // true and view() is empty.
  Mapping(int fd, std::uint64_t size) : size_(size) {
    if (size > 0) data_ = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ~Mapping() {
    if (data_ != MAP_FAILED && data_ != nullptr) ::munmap(data_, size_);
  }
  // A copy would unmap the same range a second time.
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  ByteView view() const { return data_ ? ByteView(static_cast<const std::uint8_t*>(data_), size_) : ByteView{}; }

 private:
  void* data_ = nullptr;
  std::uint64_t size_;
};

}  // namespace

// Streams the body into a temporary file that is created before the request, so an unusable folder
// fails without any traffic. The signature is not looked at here; that is left to verify().
// `update` is held by reference and must live until the coroutine ends.
asio::awaitable<Result<DownloadedFile>> download(asio::any_io_executor executor, const PendingUpdate& update,
                                                 std::filesystem::path folder, ProgressFn progress) {
  auto url = parse_https_url(update.download_url);
  if (!url) co_return fail(url.error());
  auto file = detail::TempFile::create(folder);
  if (!file) co_return fail(file.error());
  auto target = std::make_shared<detail::TempFile>(std::move(*file));
  // Written by on_head and read by on_piece; it stays empty when the server announces no length.
  auto total = std::make_shared<std::optional<std::uint64_t>>();

  detail::FetchSink sink;
  sink.on_head = [total](const detail::FetchHead& head) -> Result<detail::AfterHead> {
    if (head.status < 200 || head.status > 299) {
      return fail(std::string(kDownloadStatusFailed) + std::to_string(head.status));
    }
    *total = head.content_length;
    return detail::AfterHead::ReadBody;
  };
  sink.on_piece = [target, total, progress](ByteView piece) -> Status {
    // Appending comes first, so the size reported below already counts this piece. A write error
    // goes back to the fetch as the callback's result.
    if (auto s = target->append(piece); !s) return s;
    if (progress) progress(target->size(), *total);
    return {};
  };
  detail::FetchRequest request{*url, "application/octet-stream", detail::user_agent(update.current),
                               update.options.download, update.options.trust};
  auto head = co_await detail::https_fetch(executor, std::move(request), std::move(sink));
  if (!head) co_return fail(head.error());
  co_return target->finish();
}

// Parses the key and the signature before touching the file, then takes one of two paths: a
// signature over the bytes themselves needs the whole file in view, a prehashed one is checked
// against a digest built in chunks.
Status verify(const PendingUpdate& update, const DownloadedFile& file) {
  auto key = read_public_key(update.public_key);
  if (!key) return fail(key.error());
  auto signature = read_signature(update.signature);
  if (!signature) return fail(signature.error());
  if (!signature->prehashed) {
    Mapping mapping(file.fd(), file.size());
    // errno still belongs to mmap, as nothing between the two makes another system call.
    if (!mapping.ok()) return fail("falha ao ler o download", errno_text(errno));
    return verify_whole(*key, *signature, mapping.view());
  }
  Blake2bHasher hasher;
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::uint64_t offset = 0;
  while (offset < file.size()) {
    // pread takes its own offset, so the result does not depend on where writing left the file
    // position, and verifying again starts from the beginning. A 600 KiB file takes at least three
    // reads with this buffer.
    const ssize_t n = ::pread(file.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    // The offset has not moved, so the interrupted read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes before the known size means the file has become shorter; without this exit the
    // loop would never end.
    if (n <= 0) return fail("falha ao ler o download", n < 0 ? errno_text(errno) : "arquivo encurtado");
    hasher.update(ByteView(buffer.data(), static_cast<std::size_t>(n)));
    offset += static_cast<std::uint64_t>(n);
  }
  return verify_prehashed(*key, *signature, hasher.finish());
}

}  // namespace zr::framework::updater
