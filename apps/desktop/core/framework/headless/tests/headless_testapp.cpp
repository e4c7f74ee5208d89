// zr-headless-testapp: a small application on the headless backend for the browser tests of the
// backend and of the test harness. One window ("main"), a page of two files served under a
// policy of script-src 'self', and a few commands:
//   echo(args) → args            fail → rejects "falha de teste"
//   slow({ms}) → "devagar" later  emit({event, payload}) → null, then the event to every window
//   open_window({label, title})   close_window({label})
// and every window event the backend reports is sent as the event "window-event" {label, kind}.
// Started as `zr-headless-testapp --headless 127.0.0.1:PORT` with ZAVEL_REMOTE_DATA_DIR set;
// SIGTERM or SIGINT ends it with code 0.
#include <brotli/encode.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <nlohmann/json.hpp>

#include "zr/framework/app.hpp"
#include "zr/framework/headless/headless_backend.hpp"

namespace {

namespace fw = zr::framework;

constexpr const char* kIndexHtml = R"(<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>Teste sem janelas</title>
<script type="module" src="/assets/test.js"></script>
</head>
<body>
<p id="state">carregando</p>
</body>
</html>
)";

// Runs only if the seam was there first and the policy let our own script run.
constexpr const char* kTestJs = R"(const state = document.getElementById("state");
state.textContent = window.__zr ? "pronto " + window.__zr.label : "sem seam";
)";

// The page files, Brotli-compressed as the bundle holds them; alive for the whole run.
struct TestBundle {
  struct File {
    std::string path;
    std::string text;
    std::vector<std::uint8_t> brotli;
  };
  std::vector<File> files;

  static std::unique_ptr<TestBundle> make() {
    auto bundle = std::make_unique<TestBundle>();
    bundle->files = {{"/index.html", kIndexHtml, {}}, {"/assets/test.js", kTestJs, {}}};
    for (File& file : bundle->files) {
      std::size_t size = BrotliEncoderMaxCompressedSize(file.text.size());
      file.brotli.resize(size);
      if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, file.text.size(),
                                 reinterpret_cast<const std::uint8_t*>(file.text.data()), &size, file.brotli.data())) {
        return nullptr;
      }
      file.brotli.resize(size);
    }
    return bundle;
  }

  fw::AssetBundle assets() const {
    std::vector<fw::AssetEntry> entries;
    for (const File& file : files) entries.push_back({file.path, file.brotli, file.text.size()});
    return fw::AssetBundle(std::move(entries), "");
  }
};

fw::CapabilityList capabilities() {
  std::vector<fw::CommandGrant> grants;
  for (const char* operation :
       {"window.close", "window.set_focus", "window.set_title", "window.set_fullscreen", "window.is_fullscreen",
        "window.is_visible", "window.is_minimized", "window.title", "event.listen", "event.unlisten"}) {
    grants.push_back({operation, {"main", "session-*"}, true});
  }
  return fw::CapabilityList(std::move(grants));
}

std::string text_arg(const fw::CommandCall& call, const char* key) {
  const auto it = call.args.find(key);
  return it != call.args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool handle(fw::AppHandle app, fw::CommandCall& call) {
  auto responder = call.responder;
  if (call.name == "echo") {
    responder->resolve(call.args.dump());
  } else if (call.name == "fail") {
    responder->reject_text("falha de teste");
  } else if (call.name == "slow") {
    const auto ms = call.args.value("ms", 200);
    auto timer = std::make_shared<boost::asio::steady_timer>(app.executor(), std::chrono::milliseconds(ms));
    timer->async_wait([timer, responder](boost::system::error_code) { responder->resolve("\"devagar\""); });
  } else if (call.name == "emit") {
    const auto payload = call.args.find("payload");
    app.emit(text_arg(call, "event"), payload == call.args.end() ? "null" : payload->dump());
    responder->resolve("null");
  } else if (call.name == "open_window") {
    fw::WindowConfig config;
    config.label = text_arg(call, "label");
    config.title = text_arg(call, "title");
    config.inner = {1280, 800};
    // open_window waits for the main thread, so it is called from the runtime.
    boost::asio::post(app.executor(), [app, responder, config] {
      const zr::Status opened = app.open_window(config);
      if (opened) {
        responder->resolve("null");
      } else {
        responder->reject_text(opened.error().describe());
      }
    });
  } else if (call.name == "close_window") {
    if (auto window = app.window(text_arg(call, "label"))) window->close();
    responder->resolve("null");
  } else {
    return false;
  }
  return true;
}

// Tells the pages what the window-event hook saw.
void report_window_event(fw::AppHandle app, fw::WindowEvent& event) {
  const char* kind = "close-requested";
  switch (event.kind) {
    case fw::WindowEvent::Kind::CloseRequested: kind = "close-requested"; break;
    case fw::WindowEvent::Kind::Destroyed: kind = "destroyed"; break;
    case fw::WindowEvent::Kind::Focused: kind = "focused"; break;
    case fw::WindowEvent::Kind::Unfocused: kind = "unfocused"; break;
  }
  app.emit("window-event", nlohmann::json{{"label", event.label}, {"kind", kind}}.dump());
}

// Ends the application on SIGTERM / SIGINT, as a test's clean-up sends.
zr::Status stop_on_signals(fw::AppHandle app) {
  auto signals = std::make_shared<boost::asio::signal_set>(app.executor(), SIGTERM, SIGINT);
  signals->async_wait([signals, app](boost::system::error_code ec, int) {
    if (!ec) app.exit(0);
  });
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args[0] != "--headless") {
    std::fprintf(stderr, "uso: zr-headless-testapp --headless 127.0.0.1:PORT\n");
    return 2;
  }
  const std::string& listen = args[1];
  const auto colon = listen.rfind(':');
  const char* data_dir = std::getenv("ZAVEL_REMOTE_DATA_DIR");
  if (colon == std::string::npos || !data_dir || !*data_dir) {
    std::fprintf(stderr, "uso: ZAVEL_REMOTE_DATA_DIR=<dir> zr-headless-testapp --headless 127.0.0.1:PORT\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::strtoul(listen.c_str() + colon + 1, nullptr, 10));

  auto bundle = TestBundle::make();
  if (!bundle) return 1;
  fw::ApplicationContext context;
  context.product_name = "Zavel Remote";
  context.version = "0.0.0";
  context.identifier = "com.zavel.remote.headless-test";
  fw::WindowConfig main_window;
  main_window.label = "main";
  main_window.title = "Zavel Remote";
  main_window.inner = {1120, 720};
  context.windows = {main_window};
  context.capabilities = capabilities();
  context.assets = bundle->assets();
  context.asset_headers = {{"Content-Security-Policy", "script-src 'self'"}};

  fw::Builder builder;
  builder.invoke_handler(handle).on_window_event(report_window_event).setup(stop_on_signals);
  auto app = builder.build(std::move(context), fw::headless::make_backend(listen.substr(0, colon), port, data_dir),
                           std::move(args));
  if (!app) {
    std::fprintf(stderr, "falha ao iniciar: %s\n", app.error().describe().c_str());
    return 1;
  }
  return app->run();
}
