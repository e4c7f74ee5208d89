/*
 * Takes the updater settings from the application's context when the plug-in is initialized.
 */
#include "zr/framework/plugins.hpp"

namespace zr::framework {

Status UpdaterPlugin::initialize(AppHandle app) {
  settings_ = app.context().updater;
  return {};
}

}  // namespace zr::framework
