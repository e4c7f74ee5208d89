#include "zr/shell/update/update_settings.hpp"

#include "zr/base/log.hpp"

namespace zr::shell::update {

framework::UpdaterSettings built_in_updater_settings() {
  return {{std::string(kUpdateFeedUrl)}, std::string(kUpdatePublicKey), std::string(kInstallMode)};
}

bool test_override_allowed() {
#if ZR_UPDATE_TEST_OVERRIDE
  return true;
#else
  return false;
#endif
}

EffectiveSettings effective_updater_settings(const framework::UpdaterSettings& built_in, const Getenv& getenv) {
  EffectiveSettings out{built_in, std::nullopt};
  const char* feed = getenv("ZAVEL_UPDATE_TEST_FEED");
  const char* key = getenv("ZAVEL_UPDATE_TEST_KEY");
  const char* ca = getenv("ZAVEL_UPDATE_TEST_CA");
  if (!feed && !key && !ca) return out;
  if (!test_override_allowed()) {
    log::get(log::kUpdate)->warn("variáveis ZAVEL_UPDATE_TEST_* ignoradas: esta versão só usa o endereço e a chave embutidos");
    return out;
  }
  if (feed && *feed) out.settings.endpoints = {feed};
  if (key && *key) out.settings.public_key = key;
  if (ca && *ca) out.extra_ca_file = std::filesystem::path(ca);
  log::get(log::kUpdate)->warn("atualizações de teste: feed {}", out.settings.endpoints.front());
  return out;
}

}  // namespace zr::shell::update
