/*
 * Validates the updater settings once, then asks the configured feed addresses in order and turns
 * the first readable release document into a pending update. Updater::create refuses unusable
 * settings up front, and check relies on that when it parses the stored version again. An address
 * that cannot be fetched or read only adds to the failure text and the next one is tried, while a
 * 204 or a readable document settles the check. The resulting PendingUpdate holds its own key,
 * signature and options, so the download and the verification need no Updater.
 */
#include <boost/asio/co_spawn.hpp>

#include "https_fetch.hpp"
#include "zr/framework/updater/release_document.hpp"
#include "zr/framework/updater/semver.hpp"
#include "zr/framework/updater/signature.hpp"
#include "zr/framework/updater/updater.hpp"
#include "user_agent.hpp"

namespace zr::framework::updater {
namespace {

namespace asio = boost::asio;

// The release document of one feed address, or nothing for 204.
asio::awaitable<Result<std::optional<std::string>>> fetch_document(asio::any_io_executor executor,
                                                                   const std::string& address,
                                                                   const UpdaterOptions& options,
                                                                   const std::string& current) {
  auto url = parse_https_url(address);
  if (!url) co_return fail(url.error());
  // Shared by this coroutine and the on_piece callback, because the sink is moved into the fetch
  // while the text is still needed here afterwards.
  auto body = std::make_shared<std::string>();
  detail::FetchSink sink;
  sink.on_head = [](const detail::FetchHead& head) -> Result<detail::AfterHead> {
    // Tested before the range below, which 204 would also pass. Stopping here is a success without
    // a body, and the status test after the fetch turns it into the empty optional.
    if (head.status == 204) return detail::AfterHead::Stop;
    if (head.status < 200 || head.status > 299) {
      return fail("o servidor de atualizações respondeu com o status " + std::to_string(head.status));
    }
    return detail::AfterHead::ReadBody;
  };
  sink.on_piece = [body](ByteView piece) -> Status {
    body->append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return {};
  };
  detail::FetchRequest request{*url, "application/json", detail::user_agent(current), options.feed, options.trust};
  auto head = co_await detail::https_fetch(executor, std::move(request), std::move(sink));
  if (!head) co_return fail(head.error());
  if (head->status == 204) co_return std::optional<std::string>{};
  co_return std::optional<std::string>(std::move(*body));
}

}  // namespace

Result<Updater> Updater::create(const UpdaterSettings& settings, std::string_view current_version,
                                UpdaterOptions options) {
  if (settings.endpoints.empty()) return fail("nenhum endereço de atualizações configurado");
  for (const auto& address : settings.endpoints) {
    // Every address is parsed now, so a malformed fallback is reported at creation and not only
    // when the ones before it fail.
    if (auto url = parse_https_url(address); !url) return fail(url.error());
  }
  if (auto key = read_public_key(settings.public_key); !key) return fail(key.error());
  auto current = parse_semver(current_version);
  if (!current) return fail(current.error());
  Updater updater;
  updater.settings_ = settings;
  updater.current_ = current->to_string();
  updater.options_ = std::move(options);
  return updater;
}

// The coroutine reads members across suspensions, so the Updater must outlive the awaitable.
asio::awaitable<Result<std::optional<PendingUpdate>>> Updater::check(asio::any_io_executor executor) const {
  std::optional<std::string> document;
  std::string failures;
  for (const auto& address : settings_.endpoints) {
    auto got = co_await fetch_document(executor, address, options_, current_);
    if (!got) {
      // Texts are joined with "; ", so two failing addresses give "first; second".
      failures += (failures.empty() ? "" : "; ") + got.error().describe();
      continue;
    }
    if (!got->has_value()) co_return std::optional<PendingUpdate>{};  // 204: nothing newer
    auto read = read_release_document(**got, platform_keys());
    if (!read) {
      failures += (failures.empty() ? "" : "; ") + read.error().describe();
      continue;
    }
    document = std::move(**got);
    const ReleaseDocument& release = *read;
    // Strictly greater, so 0.2.2 against 0.2.2 is no update. This comes before the package lookup:
    // a release that is not newer may lack this platform without causing an error.
    if (!(release.version > *parse_semver(current_))) co_return std::optional<PendingUpdate>{};
    auto artifact = artifact_for(release, platform_keys());
    // From here on a failure is final and later addresses are not asked.
    if (!artifact) co_return fail(artifact.error());
    if (auto url = parse_https_url(artifact->url); !url) co_return fail(url.error());
    PendingUpdate update;
    update.version = release.version.to_string();
    update.current = current_;
    update.notes = release.notes;
    update.date = release.pub_date;
    update.download_url = artifact->url;
    update.signature = artifact->signature;
    update.document = std::move(*document);
    update.public_key = settings_.public_key;
    update.install_mode = settings_.install_mode;
    update.options = options_;
    co_return std::optional<PendingUpdate>(std::move(update));
  }
  co_return fail(failures.empty() ? std::string("nenhum endereço de atualizações respondeu") : failures);
}

}  // namespace zr::framework::updater
