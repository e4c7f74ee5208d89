#pragma once
// What an interrupted store write leaves behind. Every store (and identity.key) is written as
// `<name>.tmp` and then renamed over `<name>`; a process killed in between leaves the
// temporary file, which nothing ever reads. The next start removes those of our own stores.
// `<name>.bad` copies stay: they hold a store the readers had to ignore, for the user to recover.
#include <filesystem>
#include <string>
#include <vector>

namespace zr::settings {

// Removes `<store>.tmp` of settings.json, recents.json, access.json, secrets.json and
// identity.key in `data_dir`, each a file or a link (a folder of that name stays, and the next
// write of that store fails as before). Returns the names removed; each is logged.
std::vector<std::string> remove_stale_temporary_files(const std::filesystem::path& data_dir);

}  // namespace zr::settings
