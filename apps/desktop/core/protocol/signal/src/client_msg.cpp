#include "zr/protocol/signal/client_msg.hpp"

#include "zr/protocol/signal/json_text.hpp"

namespace zr::protocol {
namespace {

// Writes members one after another: "key":value, separated by commas.
class ObjectWriter {
 public:
  ObjectWriter(std::string& out, std::string_view tag) : out_(out) {
    out_.append("{\"t\":");
    write_json_string(out_, tag);
  }
  ~ObjectWriter() { out_.push_back('}'); }

  void text(std::string_view key, std::string_view value) {
    begin(key);
    write_json_string(out_, value);
  }
  void optional_text(std::string_view key, const std::optional<std::string>& value) {
    begin(key);
    if (value) write_json_string(out_, *value);
    else out_.append("null");
  }
  void number(std::string_view key, unsigned value) {
    begin(key);
    out_.append(std::to_string(value));
  }
  void value(std::string_view key, const nlohmann::json& value) {
    begin(key);
    write_json_value(out_, value);
  }

 private:
  void begin(std::string_view key) {
    out_.push_back(',');
    write_json_string(out_, key);
    out_.push_back(':');
  }
  std::string& out_;
};

struct Writer {
  std::string& out;

  void operator()(const client::Register& m) const {
    ObjectWriter w(out, "register");
    w.text("device_id", m.device_id);
    w.text("public_key", m.public_key);
    w.optional_text("alias", m.alias);
    w.text("app_version", m.app_version);
    w.number("proto_version", m.proto_version);
  }
  void operator()(const client::Lookup& m) const {
    ObjectWriter w(out, "lookup");
    w.text("device_id", m.device_id);
  }
  void operator()(const client::Signal& m) const {
    ObjectWriter w(out, "signal");
    w.text("to", m.to);
    w.value("payload", m.payload);
  }
  void operator()(const client::Wake& m) const {
    ObjectWriter w(out, "wake");
    w.text("device_id", m.device_id);
    w.text("mac", m.mac);
  }
  void operator()(const client::Ping&) const { ObjectWriter w(out, "ping"); }
};

}  // namespace

void client_msg_write_json(const ClientMsg& msg, std::string& out) { std::visit(Writer{out}, msg); }

}  // namespace zr::protocol
