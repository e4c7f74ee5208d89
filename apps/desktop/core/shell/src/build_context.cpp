#include "zr/shell/build_context.hpp"

#include <algorithm>
#include <cctype>

#include "zr/shell/commands/product.hpp"
#include "zr/shell/default_icon.hpp"
#include "zr/shell/embedded_texts.hpp"
#include "zr/shell/grants.hpp"
#include "zr/shell/update/update_settings.hpp"

namespace zr::shell {
namespace {

// MAJOR.MINOR.PATCH, each a number without leading zeros.
bool is_release_version(std::string_view text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
    if (part.empty() || (part.size() > 1 && part[0] == '0') ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 3;
}

// The policy text as one header value: its surrounding blank space (the file's final line
// feed) dropped, no line break left inside.
Result<std::string> policy_header_value() {
  const auto text = embedded_text("content-security-policy.txt");
  if (!text) return fail("configuração embutida", "a política de conteúdo não está embutida");
  std::string value(*text);
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!value.empty() && blank(value.back())) value.pop_back();
  value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), blank));
  if (value.empty() || value.find_first_of("\r\n") != std::string::npos) {
    return fail("configuração embutida", "a política de conteúdo não é uma linha");
  }
  return value;
}

framework::WindowConfig main_window() {
  framework::WindowConfig main;
  main.label = "main";
  main.title = std::string(kProductName);
  main.page = "index.html";
  main.inner = {1120, 720};
  main.min_inner = framework::Size{880, 560};
  main.center = true;
  main.resizable = true;
  main.visible = true;
  // The main window waits in the notification area most of its life; composited in software
  // its web process stays about 100 MiB smaller. Viewer windows keep the accelerated path for
  // the moving picture.
  main.accelerated_compositing = false;
  return main;
}

}  // namespace

Result<framework::ApplicationContext> build_context(framework::AssetBundle assets) {
  if (!is_release_version(kVersion)) return fail("configuração embutida", "versão inválida: " + std::string(kVersion));
  // Both window-label patterns must say what the grants mean by them.
  if (!framework::label_matches("main", "main") || !framework::label_matches("session-*", "session-") ||
      framework::label_matches("session-*", "main")) {
    return fail("configuração embutida", "padrões de janela inválidos");
  }
  auto policy = policy_header_value();
  if (!policy) return fail(policy.error());

  framework::ApplicationContext context;
  context.product_name = std::string(kProductName);
  context.version = std::string(kVersion);
  context.identifier = std::string(kIdentifier);
  context.windows.push_back(main_window());
  context.updater = update::built_in_updater_settings();
  context.package = framework::PackageDescription{std::string(kProductName), std::string(kVersion), "",
                                                  std::string(kDescription), std::string(kPackageName)};
  context.capabilities = capability_list();
  context.assets = std::move(assets);
  context.default_icon = default_icon();
  context.asset_headers.emplace_back("Content-Security-Policy", std::move(policy).value());
  return context;
}

}  // namespace zr::shell
