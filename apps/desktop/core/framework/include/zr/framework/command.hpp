#pragma once
// One command call from a page, and the responder through which exactly one answer goes back.
// Answers are JSON texts, passed through unchanged, so records keep their key order byte for byte.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace zr::framework {

class Responder {
 public:
  // `deliver(ok, json_text)` carries the answer to the page; it must be callable from any thread.
  explicit Responder(std::function<void(bool ok, std::string json_text)> deliver) : deliver_(std::move(deliver)) {}
  // A call dropped unanswered (its task was destroyed at shutdown) is rejected, so a page never
  // waits on a promise the program forgot.
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  // The first answer wins; later ones are ignored (and logged). Thread-safe.
  void resolve(std::string result_json);
  void reject(std::string error_json);
  // Rejects with the text as a JSON string.
  void reject_text(std::string_view message);
  bool answered() const { return answered_.load(); }

 private:
  void answer(bool ok, std::string json_text);
  std::function<void(bool, std::string)> deliver_;
  std::atomic<bool> answered_{false};
};

struct CommandCall {
  std::string name;              // compared byte for byte by the handler
  nlohmann::json args;           // the page's argument object (an empty object when none)
  std::string window_label;      // the calling window
  std::shared_ptr<Responder> responder;
};

}  // namespace zr::framework
