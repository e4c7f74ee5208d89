#include "web_context.hpp"

#include <system_error>

#include "asset_scheme.hpp"

namespace zr::framework::gtk {
namespace {

// The page's stored data is the user's: only the owner may read the folder.
Status make_private_folder(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail("não foi possível criar a pasta de dados da página", dir.string() + ": " + error.message());
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
  if (error) return fail("não foi possível proteger a pasta de dados da página", dir.string() + ": " + error.message());
  return {};
}

}  // namespace

Result<WebContext> WebContext::create(const std::filesystem::path& data_dir, AssetBundle bundle, HeaderList headers) {
  if (data_dir.empty()) return fail("pasta de dados da página não definida");
  const std::filesystem::path cache_dir = data_dir / "cache";
  if (Status made = make_private_folder(data_dir); !made) return fail(made.error());
  if (Status made = make_private_folder(cache_dir); !made) return fail(made.error());

  GRef<WebKitWebsiteDataManager> data = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GRef<WebKitWebContext> context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  // Our pages come from memory: the browser caches only cost memory here.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context.get(), std::move(bundle), std::move(headers));
  return WebContext(std::move(data), std::move(context));
}

}  // namespace zr::framework::gtk
