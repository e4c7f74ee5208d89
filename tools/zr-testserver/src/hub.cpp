/*
 * Answers the JSON messages of connected peers from an in-memory registry. A session enters
 * through `add` once its upgrade is done and leaves through `remove`; in between, each text goes
 * to `on_text`, which picks a branch by the `t` field and answers through `reply` or `error`.
 * `ping` and `register` work for any peer, the other types only after registration. The peer
 * collections have no lock and count on calls that never overlap, while the mutex covers what
 * tests read from their own threads: the text log and the list of online IDs.
 */
#include "hub.hpp"

#include "zr/base/base64.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/protocol/signal/json_text.hpp"

namespace zr::testserver::detail {

using json = nlohmann::json;

void Hub::add(const std::shared_ptr<Peer>& peer) {
  peers_.insert(peer);
  ++accepted;
}

// The caller must hold its own reference to the peer: erasing it from `peers_` may release the
// hub's last one, and `device_id` is still read afterwards. `known_` keeps the device, so a later
// lookup still finds its key.
void Hub::remove(Peer* peer) {
  for (auto it = peers_.begin(); it != peers_.end(); ++it) {
    if (it->get() == peer) {
      peers_.erase(it);
      break;
    }
  }
  if (!peer->device_id.empty()) {
    auto it = online_.find(peer->device_id);
    // A device may have registered again on a newer connection. If it registered on A and then on
    // B, the entry points to B, and the end of A must leave it in place.
    if (it != online_.end() && it->second.lock().get() == peer) online_.erase(it);
  }
  std::lock_guard lock(mutex_);
  online_copy_.clear();
  for (const auto& [id, weak] : online_) online_copy_.push_back(id);
}

// Null covers both an ID that is not in the map and one whose connection object is already gone.
std::shared_ptr<Peer> Hub::find_online(const std::string& device_id) const {
  auto it = online_.find(device_id);
  return it == online_.end() ? nullptr : it->second.lock();
}

void Hub::reply(Peer& peer, const json& msg) {
  if (quiet_) return;
  std::string text;
  protocol::write_json_value(text, msg);
  peer.send(std::move(text));
}

void Hub::error(Peer& peer, const char* code, const std::string& message) {
  reply(peer, json{{"t", "error"}, {"code", code}, {"message", error_message_.value_or(message)}});
}

void Hub::on_text(const std::shared_ptr<Peer>& peer, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(text);
    // Decided together with the record: a test that sees the text and then changes `silent`
    // does not change whether this text is answered.
    quiet_ = silent;
  }
  // Without exceptions a malformed text becomes a discarded value and gets a `bad_message` answer.
  // The object and `contains` tests must come before `msg["t"]`, because reading a missing key
  // from a const json is undefined.
  const json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (msg.is_discarded() || !msg.is_object() || !msg.contains("t") || !msg["t"].is_string()) {
    return error(*peer, "bad_message", "mensagem ilegível");
  }
  const std::string tag = msg["t"];
  // A missing field and one of the wrong type look the same to the branches below: an `alias` of 5
  // counts as no alias.
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    auto it = msg.find(key);
    if (it == msg.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };

  if (tag == "ping") return reply(*peer, json{{"t", "pong"}});
  if (tag == "register") {
    auto device_id = text_of("device_id");
    auto public_key = text_of("public_key");
    if (!device_id || !public_key) return error(*peer, "bad_message", "registro incompleto");
    auto key = base64::decode(*public_key);
    // The length is checked first because the copy into the fixed-size key has no bound of its
    // own.
    if (!key || key->size() != 32) return error(*peer, "bad_message", "chave pública inválida");
    crypto::Key32 key32{};
    std::copy(key->begin(), key->end(), key32.begin());
    // Nothing is stored before this check, so a failed registration leaves the peer and both maps
    // as they were.
    if (crypto::device_id_from_key(key32) != *device_id) return error(*peer, "id_mismatch", "ID não corresponde à chave");
    peer->device_id = *device_id;
    // The newest connection takes over the ID; an older one stays open but no longer receives what
    // is sent to it.
    online_[*device_id] = peer;
    known_[*device_id] = Known{text_of("alias"), *public_key};
    {
      std::lock_guard lock(mutex_);
      online_copy_.clear();
      for (const auto& [id, weak] : online_) online_copy_.push_back(id);
    }
    return reply(*peer, json{{"t", "registered"}, {"device_id", *device_id}, {"relay", {{"addr", relay_addr_}}}});
  }
  if (peer->device_id.empty()) return error(*peer, "not_registered", "registre-se primeiro");

  if (tag == "lookup") {
    auto device_id = text_of("device_id");
    if (!device_id) return error(*peer, "bad_message", "consulta sem ID");
    // The two maps answer separate questions: a device that registered and left gives `online`
    // false together with its alias and key, an ID never seen gives only `online` false.
    json answer{{"t", "lookup_result"}, {"device_id", *device_id}, {"online", find_online(*device_id) != nullptr}};
    if (auto it = known_.find(*device_id); it != known_.end()) {
      answer["alias"] = it->second.alias ? json(*it->second.alias) : json(nullptr);
      answer["public_key"] = it->second.public_key;
    }
    return reply(*peer, answer);
  }
  if (tag == "signal") {
    auto to = text_of("to");
    if (!to || !msg.contains("payload")) return error(*peer, "bad_message", "sinal incompleto");
    auto target = find_online(*to);
    if (!target) return error(*peer, "peer_offline", "destino desconectado");
    // `from` is the sender's registered ID, not a field of its message. The payload is passed on
    // unread, and the sender hears nothing on success.
    return reply(*target, json{{"t", "signal"}, {"from", peer->device_id}, {"payload", msg["payload"]}});
  }
  if (tag == "wake") {
    auto device_id = text_of("device_id");
    auto mac = text_of("mac");
    if (!device_id || !mac) return error(*peer, "bad_message", "pedido incompleto");
    // Every other connected device acts as a helper on the (shared loopback) network.
    std::uint32_t helpers = 0;
    // With A, B and C online, a request from A to wake C reaches only B and reports 1 helper.
    for (const auto& [id, weak] : online_) {
      auto helper = weak.lock();
      if (!helper || id == peer->device_id || id == *device_id) continue;
      reply(*helper, json{{"t", "signal"}, {"from", peer->device_id}, {"payload", {{"kind", "wake"}, {"mac", *mac}}}});
      ++helpers;
    }
    return reply(*peer, json{{"t", "wake_result"}, {"device_id", *device_id}, {"helpers", helpers}});
  }
  error(*peer, "unsupported", "tipo desconhecido");
}

void Hub::drop_all() {
  // The loop runs over a copy, which keeps the peers alive and stays valid if a call leads back
  // into `remove`.
  auto peers = peers_;
  for (const auto& peer : peers) peer->drop();
}

void Hub::close_all() {
  auto peers = peers_;
  for (const auto& peer : peers) peer->close();
}

void Hub::send_to_all(const std::string& text) {
  // Reads `silent` directly, since there is no received text whose recorded `quiet_` would apply.
  if (silent) return;
  auto peers = peers_;
  for (const auto& peer : peers) peer->send(text);
}

// Drops only the links to peers; the log of received texts stays readable.
void Hub::clear() {
  peers_.clear();
  online_.clear();
}

std::vector<std::string> Hub::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> Hub::online() const {
  std::lock_guard lock(mutex_);
  return online_copy_;
}

}  // namespace zr::testserver::detail
