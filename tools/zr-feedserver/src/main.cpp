// zr-feedserver: serves the files of a folder over HTTPS on 127.0.0.1 for local release trials
// and whole-program update tests (the output folder of scripts/release: latest.json and the
// archive), read when asked. Writes the port it listens on to --port-file, then runs until
// killed. Each `--no-length /NAME` serves that file without Content-Length.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "zr/feedserver/feed_server.hpp"

int main(int argc, char** argv) {
  std::string cert, key, root, port_file;
  std::vector<std::string> without_length;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--cert") cert = argv[i + 1];
    else if (flag == "--key") key = argv[i + 1];
    else if (flag == "--root") root = argv[i + 1];
    else if (flag == "--port-file") port_file = argv[i + 1];
    else if (flag == "--no-length") without_length.push_back(argv[i + 1]);
  }
  if (cert.empty() || key.empty() || root.empty()) {
    std::cerr << "uso: zr-feedserver --cert CERT.pem --key KEY.pem --root PASTA [--port-file ARQUIVO] [--no-length /NOME]...\n";
    return 2;
  }
  auto server = zr::feedserver::FeedServer::start(cert, key);
  if (!server) {
    std::cerr << server.error().describe() << "\n";
    return 1;
  }
  (*server)->serve_folder(root);
  for (const auto& path : without_length) (*server)->omit_length(path);
  if (!port_file.empty()) {
    std::ofstream(port_file + ".tmp") << (*server)->port() << "\n";
    std::filesystem::rename(port_file + ".tmp", port_file);
  }
  std::cout << (*server)->url("/") << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
