#include "zr/shell/commands/settings_patch.hpp"

#include "zr/settings/settings.hpp"
#include "zr/shell/commands/answer.hpp"

namespace zr::shell {

Result<PatchOutcome, std::string> apply_settings_patch(settings::SharedSettings& shared,
                                                       const std::filesystem::path& data_dir,
                                                       const nlohmann::json& patch) {
  std::lock_guard lock(shared.mutex);
  nlohmann::json current = settings::settings_to_value(shared.value);
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) {
      if (auto it = current.find(key); it != current.end()) *it = value;
    }
  }
  auto read = settings::settings_from_value(current);
  if (!read) return refuse(read.error().message);
  PatchOutcome outcome{std::move(read).value(), false};
  outcome.connection_changed =
      outcome.stored.server_url != shared.value.server_url || outcome.stored.alias != shared.value.alias;
  if (Status written = settings::save_settings_file(data_dir, outcome.stored); !written) {
    return refuse(written.error().describe());
  }
  shared.value = outcome.stored;
  return outcome;
}

}  // namespace zr::shell
