// zr-viewer-standin: a development stand-in for the program around a viewer window, one core
// instance per process (on its own Xvfb) through a loopback signal server and relay such as
// tools/zr-testserver:
//
//   zr-viewer-standin host SIGNAL_URL WIDTH HEIGHT [PASSWORD]
//     prints {"device_id":…, "display":":N"}; accepts every session request with every input
//     permission, or, given PASSWORD, lets the viewer in with that unattended-access password.
//     Commands: "sessions" answers "ok N" (its running sessions), "end" ends them (answers
//     "ok"), "quit".
//   zr-viewer-standin viewer SIGNAL_URL HOST_ID
//     starts a session to HOST_ID and prints what the viewer window's `session_info` would
//     answer: {"session_id":…, "peer":…, "bridge_port":…, "bridge_token":…}. Command: "quit".
#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e_device.hpp"
#include "zr/session/negotiation/request_event.hpp"
#include "zr/session/viewer/viewer_session.hpp"

using namespace std::chrono_literals;
using namespace zr;
using namespace zr::session;

namespace {

int usage() {
  std::cerr << "uso: zr-viewer-standin host SIGNAL_URL WIDTH HEIGHT [PASSWORD] | viewer SIGNAL_URL HOST_ID\n";
  return 2;
}

int run_host(const std::string& url, std::uint32_t width, std::uint32_t height, std::optional<std::string> password) {
  e2e::DeviceSetup setup;
  setup.name = "host";
  setup.signal_url = url;
  setup.screen_width = width;
  setup.screen_height = height;
  if (password) {
    setup.settings.unattended_enabled = true;
    setup.unattended_password = password;
  }
  std::string why;
  auto host = e2e::Device::start(setup, &why);
  if (!host || !host->online(10s)) {
    std::cerr << "zr-viewer-standin: " << why << "\n";
    return 1;
  }
  std::cout << nlohmann::json{{"device_id", host->id()}, {"display", host->display()}}.dump() << std::endl;

  std::atomic<bool> stopping = false;
  std::thread answering([&] {
    std::size_t seen = 0;
    while (!stopping) {
      // Requests waiting for the user's answer are accepted; with a password the host waits
      // for the viewer's password instead.
      auto requests = host->events().named(kSessionRequestEvent);
      for (; seen < requests.size(); ++seen) {
        if (password) continue;
        protocol::Permissions granted;
        granted.control_input = true;
        granted.clipboard_text = true;
        host->run(host->manager()->respond_session(requests[seen]["session_id"], true, granted), 10s);
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
    if (line == "sessions") {
      auto sessions = host->run(host->manager()->list_sessions());
      std::cout << "ok " << (sessions ? sessions->size() : 0) << std::endl;
    } else if (line == "end") {
      if (auto sessions = host->run(host->manager()->list_sessions())) {
        for (const auto& record : *sessions) host->run_void(host->manager()->finish_session(record.session_id));
      }
      std::cout << "ok" << std::endl;
    }
  }
  stopping = true;
  answering.join();
  return 0;
}

int run_viewer(const std::string& url, const std::string& host_id) {
  e2e::DeviceSetup setup;
  setup.name = "viewer";
  setup.signal_url = url;
  std::string why;
  auto viewer = e2e::Device::start(setup, &why);
  if (!viewer || !viewer->online(10s)) {
    std::cerr << "zr-viewer-standin: " << why << "\n";
    return 1;
  }
  auto started = viewer->run(start_viewer_session(viewer->manager(), host_id), 10s);
  if (!started || !*started) {
    std::cerr << "zr-viewer-standin: " << (started ? started->error() : std::string("sem resposta")) << "\n";
    return 1;
  }
  std::cout << nlohmann::json{{"session_id", started->value()},
                              {"peer", host_id},
                              {"bridge_port", viewer->bridge().port()},
                              {"bridge_token", viewer->bridge().token()}}
                   .dump()
            << std::endl;
  for (std::string line; std::getline(std::cin, line) && line != "quit";) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "host" && (argc == 5 || argc == 6)) {
    return run_host(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])), static_cast<std::uint32_t>(std::stoul(argv[4])),
                    argc == 6 ? std::optional<std::string>(argv[5]) : std::nullopt);
  }
  if (mode == "viewer" && argc == 4) return run_viewer(argv[2], argv[3]);
  return usage();
}
