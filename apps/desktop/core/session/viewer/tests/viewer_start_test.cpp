// The viewer's request to a device: the lookup's failures and the key check, what a good
// request leaves behind (slot, pending entry, window, session_request, event), and the limit
// on the host's answer.
#include "zr/session/viewer/viewer_session.hpp"

#include <gtest/gtest.h>

#include "viewer_test_support.hpp"
#include "zr/base/base64.hpp"
#include "zr/bridge/page_messages.hpp"

namespace zr::session::test {
namespace {

struct Peer {
  crypto::Identity identity = fresh_identity();
  std::string id() const { return identity.device_id(); }
  std::string key_text() const { return base64::encode(identity.public_key()); }
};

signal::LookupResult online(const Peer& peer, std::optional<std::string> alias = std::nullopt) {
  return signal::LookupResult{peer.id(), true, std::move(alias), peer.key_text()};
}

nlohmann::json status_json(const std::string& state, std::string_view message) {
  return nlohmann::json{{"message", message}, {"state", state}, {"t", "status"}};
}

class ViewerStartTest : public ::testing::Test {
 protected:
  explicit ViewerStartTest(SessionManagerOptions options = {})
      : bridge_(std::make_shared<bridge::BridgeState>(bridge::random_hex_token(16), 9)),
        world_(runtime_, bridge_, std::move(options)) {}
  ~ViewerStartTest() override { runtime_.stop(); }

  Result<std::string, std::string> start(const std::string& device_id) {
    auto result = runtime_.run(start_viewer_session(world_.manager, device_id));
    if (!result) {
      ADD_FAILURE() << "start did not finish";
      return Failure<std::string>{"(did not finish)"};
    }
    return std::move(*result);
  }

  std::size_t pending() {
    auto count = runtime_.run([](std::shared_ptr<SessionManager> m) -> asio::awaitable<std::size_t> {
      auto outgoing = co_await m->pending_outgoing().lock();
      co_return outgoing->size();
    }(world_.manager));
    return count.value_or(999);
  }

  std::optional<OutgoingRequest> take_pending(const std::string& id) {
    auto taken = runtime_.run([](std::shared_ptr<SessionManager> m, std::string id) -> asio::awaitable<std::optional<OutgoingRequest>> {
      auto outgoing = co_await m->pending_outgoing().lock();
      auto it = outgoing->find(id);
      if (it == outgoing->end()) co_return std::nullopt;
      OutgoingRequest request = std::move(it->second);
      outgoing->erase(it);
      co_return request;
    }(world_.manager, id));
    return taken ? std::move(*taken) : std::nullopt;
  }

  // The next message the page would get; nothing once the session's side is gone.
  std::optional<bridge::PageMessage> next(bridge::PageOutReceiver& page_out, std::chrono::milliseconds bound = kWait) {
    auto got = runtime_.run(page_out.receive(), bound);
    if (!got) return std::nullopt;
    return std::move(*got);
  }

  Runtime runtime_;
  std::shared_ptr<bridge::BridgeState> bridge_;
  ViewerWorld world_;
};

TEST_F(ViewerStartTest, RefusalsLeaveNothingBehind) {
  Peer peer;
  Peer other;
  struct Case {
    const char* what;
    std::optional<signal::LookupReply> reply;  // none: the server never answers in time
    std::string error;
  };
  const std::string formatted = crypto::format_device_id(peer.id());
  auto with_key = [&](std::optional<std::string> key) {
    auto result = online(peer);
    result.public_key = std::move(key);
    return signal::LookupReply(result);
  };
  auto offline = online(peer);
  offline.online = false;
  std::vector<Case> cases = {
      {"lookup fails", signal::LookupReply(Failure<std::string>{"sem conexão com o servidor"}),
       "sem conexão com o servidor"},
      {"no answer", std::nullopt, "o servidor não respondeu"},
      {"offline", signal::LookupReply(offline), formatted + " está offline"},
      {"no key", with_key(std::nullopt), std::string(kNoPeerKey)},
      {"key not Base64", with_key("not base64!"), "chave pública inválida"},
      {"key of 31 bytes", with_key(base64::encode(Bytes(31, 7))), "chave pública com tamanho errado"},
      // The server's own device_id matches the request; only the key counts.
      {"key of another device", with_key(other.key_text()), std::string(kKeyMismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.reply) {
      world_.signal.answer(peer.id(), *c.reply);
    } else {
      world_.signal.forget(peer.id());
    }
    auto result = start(peer.id());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(world_.windows->opened().empty());
  EXPECT_TRUE(world_.signal.sent().empty());
  EXPECT_EQ(world_.events->count(), 0u);
  EXPECT_EQ(offline_message("123456789"), "123 456 789 está offline");
}

TEST_F(ViewerStartTest, WindowFailureIsReturnedAndUndone) {
  Peer peer;
  world_.signal.answer(peer.id(), online(peer));
  world_.windows->fail_with("sem janela");
  auto result = start(peer.id());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "sem janela");
  ASSERT_EQ(world_.windows->opened().size(), 1u);
  const std::string id = world_.windows->opened()[0].label.substr(std::string("session-").size());
  EXPECT_FALSE(bridge_->has_slot(id));
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(world_.signal.sent().empty());
  EXPECT_EQ(world_.events->count(), 0u);
}

TEST_F(ViewerStartTest, RequestIsRegisteredSentAndAnnounced) {
  Peer peer;
  world_.signal.answer(peer.id(), online(peer, "Ana"));
  world_.settings->value.alias = "Sala 2";
  ASSERT_TRUE(world_.manager->remember_access_password(peer.id(), "segredo").ok());

  auto result = start(peer.id());
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string id = *result;
  EXPECT_TRUE(is_lower_hex(id, 32)) << id;

  ASSERT_EQ(world_.windows->opened().size(), 1u);
  const ViewerWindowSpec window = world_.windows->opened()[0];
  EXPECT_EQ(window.label, "session-" + id);
  EXPECT_EQ(window.title, "Ana — Zavel Remote");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.inner, (WindowSize{1280, 800}));
  EXPECT_EQ(window.min_inner, (WindowSize{640, 400}));

  auto sent = world_.signal.wait_sent("session_request");
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->first, peer.id());
  EXPECT_EQ(sent->second, (nlohmann::json{{"kind", "session_request"},
                                          {"public_key", base64::encode(world_.identity.public_key())},
                                          {"requester_alias", "Sala 2"},
                                          {"session_id", id},
                                          {"use_password", true}}));

  auto states = world_.events->states();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], (nlohmann::json{{"session_id", id},
                                       {"role", "viewer"},
                                       {"peer", peer.id()},
                                       {"peer_alias", "Ana"},
                                       {"state", "waiting"},
                                       {"message", nullptr}}));

  auto request = take_pending(id);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->peer, peer.id());
  EXPECT_EQ(request->peer_alias, "Ana");
  EXPECT_EQ(request->peer_key, peer.identity.public_key());
  EXPECT_EQ(request->saved_password, "segredo");
  ASSERT_TRUE(request->page);

  // The page's half waits in the bridge with the "waiting" status already in it.
  auto slot = bridge_->take_slot(id);
  ASSERT_TRUE(slot);
  auto first = next(slot->page_out);
  ASSERT_TRUE(first && first->is_text());
  EXPECT_EQ(nlohmann::json::parse(first->data), status_json("waiting", kWaitingText));
  // The two ends are a pair: what the page sends reaches the request's page-in.
  EXPECT_TRUE(slot->page_in.send("oi"));
  auto text = runtime_.run(request->page->page_in.receive());
  ASSERT_TRUE(text && *text);
  EXPECT_EQ(**text, "oi");
}

TEST_F(ViewerStartTest, TitleAndRequesterAliasFollowWhatIsThere) {
  struct Case {
    std::optional<std::string> lookup_alias;
    std::string setting_alias;
    std::string title_prefix;  // before " — Zavel Remote"; {id} is the grouped ID
    nlohmann::json requester_alias;
  };
  const std::vector<Case> cases = {
      {"Ana", "", "Ana", nullptr},
      {"", "Eu", "", "Eu"},  // an empty alias from the server is still the alias
      {std::nullopt, "Eu", "{id}", "Eu"},
  };
  for (const auto& c : cases) {
    Peer peer;
    SCOPED_TRACE(c.title_prefix);
    world_.signal.answer(peer.id(), online(peer, c.lookup_alias));
    world_.settings->value.alias = c.setting_alias;
    auto result = start(peer.id());
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string prefix = c.title_prefix == "{id}" ? crypto::format_device_id(peer.id()) : c.title_prefix;
    EXPECT_EQ(world_.windows->opened().back().title, prefix + " — Zavel Remote");
    auto sent = world_.signal.wait_sent_where(
        [&](const nlohmann::json& payload) { return payload.value("session_id", "") == *result; });
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->second["requester_alias"], c.requester_alias);
  }
}

class NoAnswerTest : public ViewerStartTest {
 protected:
  static SessionManagerOptions short_limit() {
    SessionManagerOptions options;
    options.outgoing_timeout = 50ms;
    return options;
  }
  NoAnswerTest() : ViewerStartTest(short_limit()) {}
};

TEST_F(NoAnswerTest, UnansweredRequestEndsQuietly) {
  Peer peer;
  world_.signal.answer(peer.id(), online(peer));
  auto result = start(peer.id());
  ASSERT_TRUE(result.ok()) << result.error();
  auto slot = bridge_->take_slot(*result);
  ASSERT_TRUE(slot);

  auto waiting = next(slot->page_out);
  ASSERT_TRUE(waiting);
  auto ended = next(slot->page_out);
  ASSERT_TRUE(ended);
  EXPECT_EQ(nlohmann::json::parse(ended->data), status_json("ended", kNoAnswerText));
  EXPECT_FALSE(next(slot->page_out)) << "the session's side of page-out should be closed";
  EXPECT_EQ(pending(), 0u);

  // Neither the main window nor the host hears of it.
  auto states = world_.events->states();
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["state"], "waiting");
  for (auto& [to, payload] : world_.signal.sent()) EXPECT_NE(payload["kind"], "session_end");
}

TEST_F(NoAnswerTest, SlotOfAPageThatNeverCameIsDropped) {
  Peer peer;
  world_.signal.answer(peer.id(), online(peer));
  auto result = start(peer.id());
  ASSERT_TRUE(result.ok()) << result.error();
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (bridge_->has_slot(*result) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(bridge_->has_slot(*result));
  EXPECT_EQ(pending(), 0u);
}

TEST_F(NoAnswerTest, AnsweredRequestIsLeftAlone) {
  Peer peer;
  world_.signal.answer(peer.id(), online(peer));
  auto result = start(peer.id());
  ASSERT_TRUE(result.ok()) << result.error();
  // The accept handling takes the entry before the limit passes.
  auto request = take_pending(*result);
  ASSERT_TRUE(request && request->page);
  auto slot = bridge_->take_slot(*result);
  ASSERT_TRUE(slot);
  ASSERT_TRUE(next(slot->page_out));  // "waiting"
  EXPECT_FALSE(next(slot->page_out, 200ms)) << "nothing more, and the channel stays open";
  EXPECT_TRUE(request->page->page_out.send(bridge::status_message("connecting", kConnectingText)));
}

}  // namespace
}  // namespace zr::session::test
