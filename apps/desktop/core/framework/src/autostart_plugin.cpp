#include <system_error>

#include "desktop_entry.hpp"
#include "file_replace.hpp"
#include "process_image.hpp"
#include "zr/framework/plugins.hpp"

namespace zr::framework {
namespace {

constexpr std::size_t kMaxEntryBytes = 64 * 1024;

}  // namespace

Status AutostartPlugin::initialize(AppHandle app) {
  executable_ = detail::current_executable();
  product_name_ = app.context().product_name;
  const std::string& package = app.context().package.package_name;
  // Without a usable folder or name the plug-in stays, and enable() says why.
  auto config = app.user_config_dir();
  if (!config || package.empty() || package.find('/') != std::string::npos || package == "." || package == "..") {
    entry_path_.clear();
    return {};
  }
  entry_path_ = config.value() / "autostart" / (package + ".desktop");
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

Result<bool> AutostartPlugin::is_enabled() const {
  if (entry_path_.empty()) return false;
  auto text = detail::read_small_file(entry_path_, kMaxEntryBytes);
  return text && detail::entry_enabled(*text);
}

}  // namespace zr::framework
