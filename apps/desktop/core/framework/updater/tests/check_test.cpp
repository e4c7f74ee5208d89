// The check against a loopback feed: statuses, versions, platforms, stalls and caps.
#include <gtest/gtest.h>

#include "feed_fixture.hpp"
#include "zr/framework/updater/release_date.hpp"

namespace zr::framework::updater::testing {
namespace {

using feedserver::Response;

// Adds a helper that runs one whole check against a path of the loopback feed, and one that writes
// a small release document.
class Check : public FeedFixture {
 protected:
  Result<std::optional<PendingUpdate>> check(const std::string& path = "/latest.json") {
    auto u = updater(path);
    EXPECT_TRUE(u.ok()) << u.error().describe();
    // The EXPECT above records the failure but does not leave the function, and an ASSERT cannot
    // be used where a value is returned, so the error is passed on by hand.
    if (!u) return fail(u.error());
    auto ex = io_.get_executor();
    // `u` is a local that the coroutine reads from; it stays alive because run() blocks until the
    // check has ended.
    return run(u->check(ex));
  }
  // `extra` is inserted straight after the version value, so it has to bring its own leading
  // comma, as in `,"notes":"x"`. The only platform listed is linux-x86_64-tar, so a test that
  // expects an update needs a build whose platform_keys() contain it.
  static std::string release(const std::string& version, const std::string& extra = "") {
    return R"({"version":")" + version + R"(")" + extra +
           R"(,"platforms":{"linux-x86_64-tar":{"url":"https://127.0.0.1/r.tar.gz","signature":"c2ln"}}})";
  }
};

// The document says "v0.3.0" and the update says "0.3.0": the version is reported in its
// normalized form, without the prefix.
TEST_F(Check, NewerReleaseIsPendingWithWhatItNeeds) {
  const std::string doc = release("v0.3.0", R"(,"notes":"Novidades","pub_date":"2025-03-01T09:05:07Z")");
  server_->set("/latest.json", Response::of(200, doc));
  auto found = check();
  ASSERT_TRUE(found.ok()) << found.error().describe();
  ASSERT_TRUE(found->has_value());
  const PendingUpdate& p = **found;
  EXPECT_EQ(p.version, "0.3.0");
  EXPECT_EQ(p.current, "0.2.2");
  EXPECT_EQ(p.notes, "Novidades");
  ASSERT_TRUE(p.date.has_value());
  // The format writes the hour without a leading zero and always spells out a fraction and an
  // offset with seconds here, so 09:05:07Z becomes 9:05:07.0 +00:00:00.
  EXPECT_EQ(format_release_date(*p.date), "2025-03-01 9:05:07.0 +00:00:00");
  EXPECT_EQ(p.download_url, "https://127.0.0.1/r.tar.gz");
  EXPECT_EQ(p.signature, "c2ln");
  // The served text is kept byte for byte, not written anew from the parsed fields.
  EXPECT_EQ(p.document, doc);
  EXPECT_EQ(p.install_mode, "passive");
  const auto requests = server_->requests();
  // One address means one request, with no probe before it and no retry.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_EQ(requests[0].user_agent, "ZavelRemote-Updater/0.2.2");
}

// Each way to have nothing newer is a success with an empty optional, not an error. Semantic
// versioning orders 0.2.2-rc.1 before 0.2.2, so the pre-release counts as older. The last case has
// no package at all and still succeeds, because the versions are compared before a package is
// looked up.
TEST_F(Check, NothingNewerIsNoUpdate) {
  struct Case {
    const char* name;
    Response response;
  };
  const Case cases[] = {
      {"204", Response::of(204)},
      {"equal", Response::of(200, release("0.2.2"))},
      {"older", Response::of(200, release("0.2.1"))},
      {"pre-release of the current", Response::of(200, release("0.2.2-rc.1"))},
      {"equal without any platform", Response::of(200, R"({"version":"0.2.2"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set("/latest.json", c.response);
    auto found = check();
    ASSERT_TRUE(found.ok()) << found.error().describe();
    EXPECT_FALSE(found->has_value());
  }
}

// The cases fail at successive stages: the status in the head callback, the JSON and the date
// while reading the document, the platform in the package lookup, and the plain HTTP address just
// before the update is built. The last two need 0.3.0, since a version that is not newer would end
// the check before those stages.
TEST_F(Check, FailuresAreTexts) {
  struct Case {
    const char* name;
    Response response;
    const char* error;  // the start of the text
  };
  // One byte over the limit, 1048577 against 1048576, so the boundary itself is tested.
  Response oversized = Response::of(200, std::string(kMaxFeedBytes + 1, ' '));
  Response oversized_unannounced = oversized;
  // With no announced length the head cannot reveal the size, so the limit has to trip on the
  // bytes received. Both variants must give the same text.
  oversized_unannounced.content_length = false;
  const Case cases[] = {
      {"404", Response::of(404, "nada"), "o servidor de atualizações respondeu com o status 404"},
      {"500", Response::of(500), "o servidor de atualizações respondeu com o status 500"},
      {"not json", Response::of(200, "<html>"), "documento de versão inválido"},
      {"bad date", Response::of(200, release("0.3.0", R"(,"pub_date":"1 de março")")),
       "data de publicação inválida: \"1 de março\""},
      {"another platform only",
       Response::of(200, R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://x/","signature":"s"}}})"),
       "a versão não tem pacote para esta plataforma"},
      {"plain http download",
       Response::of(200, R"({"version":"0.3.0","url":"http://127.0.0.1/r.tar.gz","signature":"s"})"),
       "apenas endereços HTTPS são aceitos: http://127.0.0.1/r.tar.gz"},
      {"oversized document", oversized, "a resposta de 127.0.0.1 passa do limite de 1048576 bytes"},
      {"oversized, no length", oversized_unannounced, "a resposta de 127.0.0.1 passa do limite de 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set("/latest.json", c.response);
    auto found = check();
    ASSERT_FALSE(found.ok());
    EXPECT_TRUE(found.error().describe().starts_with(c.error)) << found.error().describe();
  }
}

// Each stage is held up in turn and must end in an error of its own within the short limits of
// quick_limits(), well before the 20 s that run() waits.
TEST_F(Check, StalledServerEndsTheCheckAtEachStage) {
  Response head = Response::of(200, release("0.3.0"));
  head.stall = Response::Stall::Head;
  Response body;
  body.pieces = {"{\"version\":", "\"0.3.0\"}"};
  body.stall = Response::Stall::Body;
  Response trickle = body;
  trickle.stall = Response::Stall::Trickle;
  // Gaps of 50 ms stay far below the 1500 ms waits, so the stall limit does not trip and only the
  // 5000 ms limit on the whole transfer can end this one.
  trickle.pause = std::chrono::milliseconds(50);
  trickle.content_length = false;
  struct Case {
    const char* name;
    Response response;
    const char* error;
  };
  const Case cases[] = {
      {"before the head", head, "o servidor 127.0.0.1 parou de responder"},
      {"in the body", body, "o servidor 127.0.0.1 parou de responder"},
      {"never ending", trickle, "a transferência de 127.0.0.1 passou do tempo máximo de 5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->set("/latest.json", c.response);
    auto found = check();
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().describe(), c.error);
  }
  // Switched on after the loop because it holds up the TLS handshake itself, which the cases above
  // need to complete. The expected text is therefore the one for connecting.
  server_->stall_handshakes(true);
  auto found = check();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().describe(), "tempo esgotado ao conectar a 127.0.0.1");
}

// Both failures happen before any HTTP exchange. Creating the updater still succeeds, since
// create() opens no connection.
TEST_F(Check, UntrustedCertificateAndRefusedConnection) {
  server_->set("/latest.json", Response::of(200, release("0.3.0")));
  UpdaterOptions untrusting = options();
  // Without the test CA the server's certificate has no known issuer, so the TLS handshake must
  // fail.
  untrusting.trust.extra_ca_file.reset();
  auto u = Updater::create(settings(), "0.2.2", untrusting);
  ASSERT_TRUE(u.ok());
  auto found = run(u->check(io_.get_executor()));
  ASSERT_FALSE(found.ok());
  EXPECT_TRUE(found.error().describe().starts_with("falha na conexão segura com 127.0.0.1")) << found.error().describe();

  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // at once and does not run into a time limit.
  auto closed = Updater::create({{"https://127.0.0.1:1/latest.json"}, settings().public_key, "passive"}, "0.2.2", options());
  ASSERT_TRUE(closed.ok());
  auto refused = run(closed->check(io_.get_executor()));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().describe().starts_with("falha ao conectar a 127.0.0.1")) << refused.error().describe();
}

// create() stops at the first problem, in the order addresses, key, version. Each case spoils one
// setting and keeps the others valid, so the text can only come from that setting.
TEST_F(Check, SettingsThatCannotBeUsed) {
  const std::string key = settings().public_key;
  struct Case {
    const char* name;
    UpdaterSettings settings;
    const char* current;
    const char* error;
  };
  const Case cases[] = {
      {"no address", {{}, key, "passive"}, "0.2.2", "nenhum endereço de atualizações configurado"},
      {"plain http", {{"http://127.0.0.1/latest.json"}, key, "passive"}, "0.2.2",
       "apenas endereços HTTPS são aceitos: http://127.0.0.1/latest.json"},
      {"bad key", {{"https://127.0.0.1/latest.json"}, "abc", "passive"}, "0.2.2", "a chave pública não está em Base64 válido"},
      {"bad version", {{"https://127.0.0.1/latest.json"}, key, "passive"}, "0.2", "versão inválida: \"0.2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto u = Updater::create(c.settings, c.current, options());
    ASSERT_FALSE(u.ok());
    EXPECT_EQ(u.error().describe(), c.error);
  }
}

}  // namespace
}  // namespace zr::framework::updater::testing
