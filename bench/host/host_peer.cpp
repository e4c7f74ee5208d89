// The host peer: the core wired as the desktop's set-up wires it, with unattended access only.
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "peer_runtime.hpp"
#include "peers.hpp"
#include "zr/bridge/bridge.hpp"
#include "zr/capture/x11_backend.hpp"
#include "zr/capture/x11_clipboard.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/session/manager/session_manager.hpp"
#include "zr/session/negotiation/negotiation.hpp"
#include "zr/settings/secrets.hpp"
#include "zr/signal/signal_client.hpp"

namespace zr::bench {
namespace {

namespace asio = boost::asio;

class NoWindows : public session::WindowHost {
 public:
  Status open_viewer_window(const session::ViewerWindowSpec&) override { return {}; }
  void present_main_window() override {}
};

}  // namespace

int run_host_peer(const std::string& display, const std::string& signal_url, const std::string& data_dir) {
  std::string password;
  if (!std::getline(std::cin, password) || password.empty()) {
    std::cerr << "host: no password on standard input\n";
    return 2;
  }
  auto identity = crypto::load_or_create_identity(data_dir);
  if (!identity) {
    std::cerr << "host: " << identity.error().describe() << "\n";
    return 1;
  }
  auto hash = settings::hash_unattended_password(password);
  if (!hash || !settings::save_secrets(data_dir, settings::Secrets{*hash})) {
    std::cerr << "host: cannot store the unattended password\n";
    return 1;
  }

  PeerRuntime runtime;
  asio::io_context& io = runtime.io();
  const auto executor = runtime.executor();
  auto events = std::make_shared<NoEvents>();

  int status = 0;
  {
    auto bridge = bridge::start_bridge(executor);
    auto clipboard = capture::x11::open_clipboard(display);
    if (!bridge || !clipboard) {
      std::cerr << "host: " << (bridge ? clipboard.error().describe() : bridge.error().describe()) << "\n";
      status = 1;
    } else {
      auto relayed = signal::make_relayed_payload_channel(executor);
      auto signal_client =
          signal::start_signal_client(executor, events, *identity, signal::SignalConfig{signal_url, std::nullopt, "host"},
                                      relayed);
      session::HostPlatform platform;
      platform.capture = std::shared_ptr<capture::CaptureBackend>(capture::x11::make_backend(display));
      platform.open_injector = [display]() -> std::unique_ptr<capture::InputInjector> {
        auto injector = capture::x11::open_injector(display);
        if (!injector) return nullptr;
        return std::move(injector).value();
      };
      platform.clipboard = std::move(clipboard).value();
      platform.local_mac = [] { return std::optional<std::string>("02:00:00:00:00:01"); };

      auto shared_settings = std::make_shared<session::SharedSettings>();
      shared_settings->value.unattended_enabled = true;
      shared_settings->value.interactive_access = "never";  // the password alone lets a viewer in
      session::SessionManagerDeps deps{executor, events, std::make_shared<NoWindows>(), *identity, signal_client,
                                       std::move(bridge).value(), data_dir, shared_settings, std::move(platform)};
      auto manager = session::SessionManager::create(std::move(deps), {});
      session::start_signal_payload_dispatcher(manager, relayed);

      for (int i = 0; i < 3000 && signal::signal_status(signal_client).state != "online"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      std::cout << "online " << identity->device_id() << std::endl;

      std::string ignored;
      while (std::getline(std::cin, ignored)) {
      }
      auto sessions = asio::co_spawn(io, manager->list_sessions(), asio::use_future).get();
      for (const auto& record : sessions) {
        asio::co_spawn(io, manager->finish_session(record.session_id), asio::use_future).wait_for(std::chrono::seconds(5));
      }
      relayed->close();
    }
  }
  return status;
}

}  // namespace zr::bench
