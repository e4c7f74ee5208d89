// zr-update-testapp: a program on the framework (headless backend, no window) for the
// whole-program update test. Built twice, as version 0.2.2 and 0.3.0. At start it appends a line
// with its version and arguments to $XDG_DATA_HOME/started.txt; 0.2.2 then runs check_update and
// install_update against the feed of ZAVEL_UPDATE_TEST_* and restarts into what was installed;
// 0.3.0 exits 0. Like the program it registers start at log-in ("zr-update-test.desktop" in
// $XDG_CONFIG_HOME/autostart, with "--minimized"). Any failure exits 1 with the text on standard
// error.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "zr/framework/app.hpp"
#include "zr/framework/headless/headless_backend.hpp"
#include "zr/framework/plugins.hpp"
#include "zr/shell/update/update_module.hpp"
#include "zr/shell/update/update_settings.hpp"

namespace {

namespace fw = zr::framework;
namespace update = zr::shell::update;

void fail_with(const fw::AppHandle& app, const std::string& text) {
  std::cerr << "zr-update-testapp: " << text << std::endl;
  app.exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (!xdg) {
    std::cerr << "XDG_DATA_HOME é necessário\n";
    return 2;
  }
  {
    std::ofstream started(std::string(xdg) + "/started.txt", std::ios::app);
    started << ZR_TESTAPP_VERSION;
    for (int i = 1; i < argc; ++i) started << " " << argv[i];
    started << "\n";
  }

  fw::ApplicationContext context;
  context.product_name = "Zavel Remote";
  context.version = ZR_TESTAPP_VERSION;
  context.identifier = "com.example.zr-update-test";
  context.package.version = ZR_TESTAPP_VERSION;
  context.package.package_name = "zr-update-test";
  context.updater = update::built_in_updater_settings();
  context.assets = fw::AssetBundle({}, "");

  fw::Builder builder;
  builder.plugin(std::make_shared<fw::UpdaterPlugin>());
  builder.plugin(std::make_shared<fw::AutostartPlugin>(std::vector<std::string>{"--minimized"}));
  builder.manage(std::make_shared<update::UpdateState>());
  builder.setup([](fw::AppHandle app) -> zr::Status {
    if (std::string(ZR_TESTAPP_VERSION) != "0.2.2") {
      app.exit(0);
      return {};
    }
    update::run_update_command(app, false, [app](update::CommandAnswer found) {
      if (!found) return fail_with(app, found.error());
      if (*found == "null") return fail_with(app, "nenhuma atualização encontrada");
      update::run_update_command(app, true, [app](update::CommandAnswer installed) {
        if (!installed) fail_with(app, installed.error());
      });
    });
    return {};
  });
  auto built = builder.build(std::move(context), fw::headless::make_backend("127.0.0.1", 0, xdg),
                             std::vector<std::string>(argv + 1, argv + argc));
  if (!built) {
    std::cerr << built.error().describe() << "\n";
    return 1;
  }
  return built->run();
}
