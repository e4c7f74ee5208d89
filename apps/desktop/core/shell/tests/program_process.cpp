#include "program_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

extern char** environ;

namespace zr::shell::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

ProgramProcess::ProgramProcess(const std::filesystem::path& program, std::vector<std::string> args,
                               std::map<std::string, std::string> env, std::filesystem::path log_file)
    : log_file_(std::move(log_file)) {
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) env.try_emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::string program_text = program.string();
  std::vector<char*> argv{program_text.data()};
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (::posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void ProgramProcess::signal(int number) const {
  if (pid_ > 0 && !exit_) ::kill(pid_, number);
}

std::optional<int> ProgramProcess::wait_exit(std::chrono::milliseconds bound) {
  if (exit_ || pid_ <= 0) return exit_;
  const auto until = std::chrono::steady_clock::now() + bound;
  do {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return exit_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

std::string ProgramProcess::output() const {
  std::ifstream in(log_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<HeadlessInfo> wait_for_headless(const std::filesystem::path& data_dir, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  do {
    std::ifstream in(data_dir / "headless-ui.json");
    const json info = json::parse(in, nullptr, false);
    if (info.is_object() && info.contains("base") && info.contains("token")) {
      HeadlessInfo out{info["base"], info["token"], 0};
      out.port = static_cast<std::uint16_t>(std::stoi(out.base.substr(out.base.rfind(':') + 1)));
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

namespace {

http::response<http::string_body> get(const HeadlessInfo& info, const std::string& target) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), info.port));
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(info.port));
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  beast::error_code ec;
  http::read(stream, buffer, response, ec);
  return response;
}

}  // namespace

std::pair<unsigned, std::string> headless_get(const HeadlessInfo& info, const std::string& path) {
  const std::string target = path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + info.token;
  auto response = get(info, target);
  return {response.result_int(), response.body()};
}

bool wait_for_window(const HeadlessInfo& info, const std::string& label, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  do {
    const auto [status, body] = headless_get(info, "/windows");
    const json windows = json::parse(body, nullptr, false);
    if (status == 200 && windows.is_array()) {
      for (const auto& window : windows) {
        if (window.is_object() && window.value("label", "") == label) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

struct SeamClient::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  std::thread reader;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<json> messages;  // replies and events, in arrival order
  int next_id = 1;
  bool closed = false;

  void read_all() {
    for (;;) {
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws.read(buffer, ec);
      std::lock_guard lock(mutex);
      if (ec) {
        closed = true;
        changed.notify_all();
        return;
      }
      messages.push_back(json::parse(beast::buffers_to_string(buffer.data()), nullptr, false));
      changed.notify_all();
    }
  }
};

SeamClient::SeamClient(const HeadlessInfo& info, const std::string& label) : impl_(std::make_unique<Impl>()) {
  // The window's page hands out the cookie the seam's socket is authorised by.
  auto page = get(info, "/w/" + label + "?token=" + info.token);
  const std::string cookie(page[http::field::set_cookie].substr(0, page[http::field::set_cookie].find(';')));
  if (page.result_int() != 200 || cookie.empty()) return;
  beast::error_code ec;
  impl_->ws.next_layer().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), info.port), ec);
  if (ec) return;
  impl_->ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
    request.set(http::field::cookie, cookie);
    request.set(http::field::origin, info.base);
  }));
  impl_->ws.handshake("127.0.0.1:" + std::to_string(info.port), "/__zr/ws?label=" + label, ec);
  if (ec) return;
  connected_ = true;
  impl_->reader = std::thread([impl = impl_.get()] { impl->read_all(); });
}

SeamClient::~SeamClient() {
  if (impl_->reader.joinable()) {
    beast::error_code ec;
    impl_->ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    impl_->ws.next_layer().close(ec);
    impl_->reader.join();
  }
}

std::optional<json> SeamClient::invoke(const std::string& command, const json& args, std::chrono::milliseconds bound) {
  int id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_id++;
  }
  const std::string text = json{{"id", id}, {"cmd", command}, {"args", args}}.dump();
  beast::error_code ec;
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text), ec);
  if (ec) return std::nullopt;
  std::unique_lock lock(impl_->mutex);
  std::optional<json> reply;
  impl_->changed.wait_for(lock, bound, [&] {
    for (const auto& message : impl_->messages) {
      if (message.is_object() && message.value("id", 0) == id) {
        reply = message;
        return true;
      }
    }
    return impl_->closed;
  });
  return reply;
}

bool SeamClient::listen(const std::string& event) {
  auto reply = invoke("event.listen", {{"event", event}});
  return reply && (*reply)["ok"] == true;
}

std::optional<json> SeamClient::wait_event(const std::string& event, const std::function<bool(const json&)>& match,
                                           std::chrono::milliseconds bound) {
  std::unique_lock lock(impl_->mutex);
  std::optional<json> found;
  impl_->changed.wait_for(lock, bound, [&] {
    for (const auto& message : impl_->messages) {
      if (message.is_object() && message.value("event", "") == event && (!match || match(message["payload"]))) {
        found = message["payload"];
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace zr::shell::testing
