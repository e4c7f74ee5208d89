// zr-viewer-standin [WIDTH HEIGHT]: a development stand-in for the program around a viewer
// window. It runs the loopback signal server and relay and two complete core instances (the
// viewer's and the host's, each on its own Xvfb; the host's of WIDTH × HEIGHT), starts a session
// from the viewer to the host, accepts it on the host with every input permission, and prints
// one JSON line with what the viewer page's `session_info` would answer plus the host's display:
//   {"session_id":…, "peer":…, "bridge_port":…, "bridge_token":…, "host_display":":N"}
// Then it reads commands: "end" ends the session on the host's side, "quit" (or the end of the
// input) stops everything.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e_device.hpp"
#include "zr/session/negotiation/request_event.hpp"
#include "zr/session/viewer/viewer_session.hpp"
#include "zr/testserver/relay_server.hpp"
#include "zr/testserver/signal_server.hpp"

using namespace std::chrono_literals;
using namespace zr;
using namespace zr::session;

int main(int argc, char** argv) {
  const std::uint32_t width = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[1])) : 1920;
  const std::uint32_t height = argc > 2 ? static_cast<std::uint32_t>(std::stoul(argv[2])) : 1080;
  auto relay = testserver::RelayServer::start();
  if (!relay) return 1;
  testserver::SignalServerOptions options;
  options.relay_addr = "127.0.0.1:" + std::to_string((*relay)->port());
  auto server = testserver::SignalServer::start(options);
  if (!server) return 1;

  e2e::DeviceSetup viewer_setup, host_setup;
  viewer_setup.name = "viewer";
  host_setup.name = "host";
  host_setup.screen_width = width;
  host_setup.screen_height = height;
  for (auto* setup : {&viewer_setup, &host_setup}) setup->signal_url = (*server)->url();
  std::string why;
  auto viewer = e2e::Device::start(viewer_setup, &why);
  auto host = viewer ? e2e::Device::start(host_setup, &why) : nullptr;
  if (!viewer || !host || !viewer->online(10s) || !host->online(10s)) {
    std::cerr << "zr-viewer-standin: " << why << "\n";
    return 1;
  }
  auto started = viewer->run(start_viewer_session(viewer->manager(), host->id()), 10s);
  if (!started || !*started) {
    std::cerr << "zr-viewer-standin: no session\n";
    return 1;
  }
  const std::string id = started->value();
  if (!host->events().wait(kSessionRequestEvent, [&](const nlohmann::json& e) { return e["session_id"] == id; }, 10s)) {
    std::cerr << "zr-viewer-standin: the host saw no request\n";
    return 1;
  }
  protocol::Permissions granted;
  granted.control_input = true;
  granted.clipboard_text = true;
  auto answered = host->run(host->manager()->respond_session(id, true, granted), 10s);
  if (!answered || !*answered) return 1;

  std::cout << nlohmann::json{{"session_id", id},
                              {"peer", host->id()},
                              {"bridge_port", viewer->bridge().port()},
                              {"bridge_token", viewer->bridge().token()},
                              {"host_display", host->display()}}
                   .dump()
            << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "quit") break;
    if (line == "end") {
      host->run_void(host->manager()->finish_session(id));
      std::cout << "ok" << std::endl;
    }
  }
  return 0;
}
