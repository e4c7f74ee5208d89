// The download with progress into a private file, and the signature over it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "feed_fixture.hpp"

namespace zr::framework::updater::testing {
namespace {

using feedserver::Response;

// One call of the progress callback. The defaulted equality lets a test compare the whole sequence
// of calls at once.
struct Progress {
  std::uint64_t received;
  std::optional<std::uint64_t> total;
  bool operator==(const Progress&) const = default;
};

class Download : public FeedFixture {
 protected:
  // Builds by hand what a check would return, so these tests need no feed document. The signature
  // covers `artifact`, which must equal the served bytes for verify() to succeed.
  PendingUpdate pending(const std::string& artifact, const std::string& path = "/release.tar.gz") const {
    PendingUpdate p;
    p.version = "0.3.0";
    p.current = "0.2.2";
    p.download_url = server_->url(path);
    p.signature = sign(artifact);
    p.public_key = settings().public_key;
    p.install_mode = "passive";
    p.options = options();
    return p;
  }
  Result<DownloadedFile> fetch(const PendingUpdate& p) {
    // Only the calls of this download are kept, even when a test fetches several times.
    events_.clear();
    // The callback fills the vector on a runtime thread. The test reads it after run() has waited
    // for the coroutine, so the two do not overlap.
    auto* events = &events_;
    return run(download(io_.get_executor(), p, folder_,
                        [events](std::uint64_t r, std::optional<std::uint64_t> t) { events->push_back({r, t}); }));
  }
  std::vector<Progress> events_;
};

// The body is sent as 1000, 2000 and 500 bytes, and the callback reports running sums, not piece
// sizes: 1000, 3000, 3500, each against the announced total of 3500.
TEST_F(Download, ProgressForEachPieceThenTheSignatureHolds) {
  const std::string artifact = std::string(1000, 'a') + std::string(2000, 'b') + std::string(500, 'c');
  Response r;
  r.pieces = {artifact.substr(0, 1000), artifact.substr(1000, 2000), artifact.substr(3000)};
  // The pause keeps the pieces apart on the wire; sent back to back they could arrive in one read
  // and give fewer progress calls.
  r.pause = std::chrono::milliseconds(100);
  server_->set("/release.tar.gz", r);
  auto file = fetch(pending(artifact));
  ASSERT_TRUE(file.ok()) << file.error().describe();
  EXPECT_EQ(events_, (std::vector<Progress>{{1000, 3500}, {3000, 3500}, {3500, 3500}}));
  EXPECT_EQ(file->size(), 3500u);
  struct stat st {};
  ASSERT_EQ(::fstat(file->fd(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);  // no name in the folder
  EXPECT_TRUE(verify(pending(artifact), *file).ok());
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].accept, "application/octet-stream");
}

// Progress is still reported, as 3 and then 7 bytes received, but with an empty total in both
// calls. The end of the body is found without a length, and the signature confirms that nothing
// was lost.
TEST_F(Download, WithoutContentLengthTheTotalIsNull) {
  Response r;
  r.pieces = {"abc", "defg"};
  r.pause = std::chrono::milliseconds(100);
  r.content_length = false;
  server_->set("/release.tar.gz", r);
  auto file = fetch(pending("abcdefg"));
  ASSERT_TRUE(file.ok()) << file.error().describe();
  EXPECT_EQ(events_, (std::vector<Progress>{{3, std::nullopt}, {7, std::nullopt}}));
  EXPECT_TRUE(verify(pending("abcdefg"), *file).ok());
}

// Each failure must come back as an error from download() itself, with the exact text. The cap is
// part of each case, so that 5000 bytes can exceed a limit of 4096 while the other cases keep the
// normal one.
TEST_F(Download, StatusStallAndSizeFailures) {
  Response stalled;
  stalled.pieces = {"abc", "def"};
  stalled.stall = Response::Stall::Body;
  Response head = Response::of(200, "abc");
  head.stall = Response::Stall::Head;
  struct Case {
    const char* name;
    Response response;
    std::uint64_t cap;
    const char* error;
  };
  const Case cases[] = {
      {"404", Response::of(404, "nada"), kMaxDownloadBytes, "Download request failed with status: 404"},
      {"stall before the head", head, kMaxDownloadBytes, "o servidor 127.0.0.1 parou de responder"},
      {"stall in the body", stalled, kMaxDownloadBytes, "o servidor 127.0.0.1 parou de responder"},
      {"over the cap", Response::of(200, std::string(5000, 'x')), 4096,
       "a resposta de 127.0.0.1 passa do limite de 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set("/release.tar.gz", c.response);
    PendingUpdate p = pending("abc");
    // The limits travel inside the pending update, so changing this copy affects one download
    // only.
    p.options.download.max_body = c.cap;
    auto file = fetch(p);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().describe(), c.error);
  }
}

// The download succeeds in every case, because it does not look at the signature; the error must
// come from verify().
TEST_F(Download, SignatureFailures) {
  const std::string artifact = "release bytes";
  server_->set("/release.tar.gz", Response::of(200, artifact));
  // A second key, unrelated to the public key that pending() puts into the update.
  const SecretKey other = generate_secret_key();
  struct Case {
    const char* name;
    std::string signature;
    std::string_view error;
  };
  // "Other bytes" is signed with the right key over one extra character, so the key matches and
  // the content does not. "Malformed" gets past the Base64 step and is refused when the text
  // inside is parsed.
  const Case cases[] = {
      {"another key", sign(artifact, &other), kDifferentKey},
      {"other bytes", sign(artifact + "!"), kVerificationFailed},
      {"not Base64", "%%%", kSignatureNotBase64},
      {"malformed", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK", kInvalidEncoding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingUpdate p = pending(artifact);
    p.signature = c.signature;
    auto file = fetch(p);
    ASSERT_TRUE(file.ok()) << file.error().describe();
    auto verified = verify(p, *file);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error().message, c.error);
  }
}

}  // namespace
}  // namespace zr::framework::updater::testing
