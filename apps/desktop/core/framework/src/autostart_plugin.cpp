#include <system_error>

#include "desktop_entry.hpp"
#include "file_replace.hpp"
#include "framework_log.hpp"
#include "process_image.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/framework/versions_layout.hpp"

namespace zr::framework {
namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;

}  // namespace

Status AutostartPlugin::initialize(AppHandle app) {
  // Inside the updater's versions folder the entry names the program through `current`, so the
  // next log-in starts what an install switched to.
  auto data_dir = app.app_data_dir();
  data_dir_ = data_dir ? data_dir.value() : std::filesystem::path();
  const std::filesystem::path running = detail::current_executable();
  executable_ = data_dir_.empty() ? running : launch_program(data_dir_, running);
  product_name_ = app.context().product_name;
  const std::string& package = app.context().package.package_name;
  // Without a usable folder or name the plug-in stays, and enable() says why.
  auto config = app.user_config_dir();
  if (!config || package.empty() || package.find('/') != std::string::npos || package == "." || package == "..") {
    entry_path_.clear();
    return {};
  }
  entry_path_ = config.value() / "autostart" / (package + ".desktop");
  // A failure here leaves the entry as it was: the start goes on.
  if (Status refreshed = refresh(); !refreshed) {
    detail::framework_log()->warn("a entrada de início automático não pôde ser atualizada: {}",
                                  refreshed.error().describe());
  }
  return {};
}

Status AutostartPlugin::enable() const {
  if (entry_path_.empty()) return fail("a inicialização automática não está disponível");
  std::vector<std::string> words{executable_.string()};
  words.insert(words.end(), launch_args_.begin(), launch_args_.end());
  auto text = detail::autostart_entry(product_name_, words);
  if (!text) return fail(text.error());
  std::error_code ec;
  std::filesystem::create_directories(entry_path_.parent_path(), ec);
  if (ec) return fail("criando " + entry_path_.parent_path().string(), ec.message());
  return detail::replace_file(entry_path_, text.value());
}

Status AutostartPlugin::disable() const {
  if (entry_path_.empty()) return fail("a inicialização automática não está disponível");
  std::error_code ec;
  std::filesystem::remove(entry_path_, ec);  // an entry that is not there is disabled already
  if (ec) return fail("removendo " + entry_path_.string(), ec.message());
  return {};
}

Status AutostartPlugin::refresh() const {
  if (entry_path_.empty() || data_dir_.empty()) return {};
  auto text = detail::read_small_file(entry_path_, kMaxEntryBytes);
  if (!text || !detail::entry_enabled(*text)) return {};  // no entry, or one switched off: kept
  auto words = detail::exec_words(*text);
  if (!words || words->empty()) return {};
  const std::filesystem::path program = words->front();
  const std::filesystem::path through_current = launch_program(data_dir_, program);
  if (through_current == program) return {};
  words->front() = through_current.string();
  auto rewritten = detail::autostart_entry(product_name_, *words);
  if (!rewritten) return fail(rewritten.error());
  return detail::replace_file(entry_path_, rewritten.value());
}

Result<bool> AutostartPlugin::is_enabled() const {
  if (entry_path_.empty()) return false;
  auto text = detail::read_small_file(entry_path_, kMaxEntryBytes);
  return text && detail::entry_enabled(*text);
}

}  // namespace zr::framework
