#pragma once
// What the GTK probe (probe/gtk_probe.cpp) has reported from inside the program so far: one
// JSON object per line, {"step": ..., "value": ...} or {"step": ..., "error": ...}.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "program_run.hpp"

namespace zr::program_test {

class ProbeReport {
 public:
  explicit ProbeReport(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  // The line of `step` once the probe wrote it (bounded; nothing if the program ended first).
  std::optional<nlohmann::json> wait_for(const std::string& step, ProgramRun& program, std::chrono::seconds limit) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zr::program_test
