#pragma once
// What every program-level test gives the program: a data directory of its own (so no single
// instance is shared with anything else), a configuration folder of its own (start at log-in
// writes its entry there, never into the user's), plain log lines; and, for GTK runs, one
// private Xvfb for the whole test process.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "program_run.hpp"

namespace zr::program_test {

// The built program and test tools, from the build.
inline const char* const kProgram = ZR_PROGRAM;
inline const char* const kArtefactDir = ZR_TEST_ARTEFACT_DIR;

// ":N" of the test process's Xvfb, started on first use; empty (and `why`) when there is none.
std::string test_display(std::string* why = nullptr);

// `zavel-remote` over `data_dir`, its configuration under `home`, its output in `log`. For a
// GTK run add DISPLAY; for a headless one the "--headless" arguments.
ProgramOptions program_options(const std::filesystem::path& data_dir, const std::filesystem::path& home,
                               const std::filesystem::path& log);

// settings.json in `data_dir` with `values`; without a "server_url" among them the signal
// client is pointed at a loopback port nobody serves, so no run reaches beyond this machine.
void write_settings(const std::filesystem::path& data_dir, nlohmann::json values = nlohmann::json::object());

}  // namespace zr::program_test
