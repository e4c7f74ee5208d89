// A command name (up to the first line feed) and arbitrary bytes as its argument object,
// through the command table, the argument readers and the bodies that need no network, with
// their side effects in a temporary data directory made fresh for every input. Whatever a body
// answers must be one JSON value, and the stores it leaves must read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zr/base/event_sink.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/settings/recents.hpp"
#include "zr/settings/settings.hpp"
#include "zr/shell/commands/arguments.hpp"
#include "zr/shell/commands/command_table.hpp"
#include "zr/shell/commands/device_checks.hpp"
#include "zr/shell/commands/local_commands.hpp"
#include "zr/shell/commands/settings_patch.hpp"

namespace {

using namespace zr;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

class MemoryAutostart : public shell::Autostart {
 public:
  Status enable() override { return {}; }
  Status disable() override { return {}; }
  Result<bool> is_enabled() override { return false; }
};

const std::filesystem::path& data_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-fuzz-shell-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  return dir;
}

void check_json(const shell::Answer& answer) {
  if (answer.ok() && nlohmann::json::parse(answer.value(), nullptr, false).is_discarded()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  const std::string_view name = input.substr(0, line);
  const shell::CommandSpec* spec = shell::find_command(name);
  if (!spec) return 0;
  const nlohmann::json args =
      line == std::string_view::npos ? nlohmann::json::object() : nlohmann::json::parse(input.substr(line + 1), nullptr, false);
  if (args.is_discarded()) return 0;
  auto read = shell::read_arguments(*spec, args);
  if (!read) return 0;

  std::error_code ec;
  std::filesystem::remove_all(data_dir(), ec);
  std::filesystem::create_directories(data_dir(), ec);
  crypto::Key32 secret{};
  secret.fill(7);
  shell::LocalState state{crypto::Identity::from_secret(secret), data_dir(), std::make_shared<settings::SharedSettings>(),
                          std::make_shared<shell::RecentsCache>(), std::make_shared<NoEvents>()};
  state.settings->value = settings::settings_default();
  // Something to find and change.
  (void)settings::save_recents(data_dir(), {settings::RecentSession{"111111111", "Casa", 5, false, "aa:bb:cc:dd:ee:ff", false}});
  shell::AppControl app{[](int) {}, std::make_shared<MemoryAutostart>()};

  if (spec->runs_on == shell::RunsOn::main_thread) {
    check_json(shell::run_main_thread_command(*spec, *read, &state, app));
  } else {
    switch (spec->command) {
      case shell::Command::save_settings: {
        auto outcome = shell::apply_settings_patch(*state.settings, data_dir(), read->json(0));
        if (outcome && !(settings::load_settings(data_dir()) == outcome->stored)) __builtin_trap();
        break;
      }
      case shell::Command::lookup:
      case shell::Command::connect_to: {
        auto id = shell::checked_device_id(read->text(0));
        if (id && !shell::is_valid_device_id(*id)) __builtin_trap();
        break;
      }
      case shell::Command::wake_device:
        (void)shell::wake_mac_text(data_dir(), read->text(0), read->optional_text(1));
        break;
      default:
        break;  // the others wait on the network or the session engine
    }
  }
  // Whatever was written reads back whole.
  (void)settings::load_settings(data_dir());
  (void)settings::load_recents(data_dir());
  return 0;
}
