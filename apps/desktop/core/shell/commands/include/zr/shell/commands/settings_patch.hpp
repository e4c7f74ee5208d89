#pragma once
// The stored half of save_settings: a patch merged into the settings, read back, written to
// settings.json and put in place of the shared record, all under the settings lock. A patch
// that does not read, or a file that cannot be written, changes nothing at all.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "zr/base/result.hpp"
#include "zr/settings/shared_settings.hpp"

namespace zr::shell {

struct PatchOutcome {
  settings::Settings stored;
  // The signal server's address or this device's alias changed: the connection must follow.
  bool connection_changed = false;
};

// Each key of the patch object that is a settings key (byte for byte) replaces that setting's
// value whole; other keys are skipped. (The command's argument reader lets only an object
// through; any other value given here merges nothing, and the settings are still written.)
// Errors: the settings reader's text, or the failed write's.
Result<PatchOutcome, std::string> apply_settings_patch(settings::SharedSettings& shared,
                                                       const std::filesystem::path& data_dir,
                                                       const nlohmann::json& patch);

}  // namespace zr::shell
