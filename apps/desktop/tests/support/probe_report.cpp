/*
 * Polls the probe's growing file, from its first line each time, until a line for the wanted step
 * appears, the program ends or the time runs out.
 */
#include "probe_report.hpp"

#include <fstream>
#include <thread>

namespace zr::program_test {

std::optional<nlohmann::json> ProbeReport::wait_for(const std::string& step, ProgramRun& program,
                                                    std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      // A half-written line fails to parse without throwing, is no object, and is read again on
      // the next pass.
      const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
      if (parsed.is_object() && parsed.value("step", "") == step) return parsed;
    }
    if (!program.running()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace zr::program_test
