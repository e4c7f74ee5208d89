/*
 * Resolves the running program through /proc and swaps the process for another program with execv,
 * which keeps the process id.
 */
#include "process_image.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <spdlog/spdlog.h>

namespace zr::framework::detail {

std::filesystem::path current_executable() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) return "/proc/self/exe";
  return path;
}

Status replace_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of owned, so owned must be complete before this loop and
  // stay untouched until execv.
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // What is written so far must not be lost with the old process image.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  // execv discards unwritten stdio buffers; a null argument flushes every open output stream.
  std::fflush(nullptr);
  ::execv(owned.front().c_str(), argv.data());
  return fail("falha ao reiniciar o programa " + program.string(), std::error_code(errno, std::generic_category()).message());
}

}  // namespace zr::framework::detail
