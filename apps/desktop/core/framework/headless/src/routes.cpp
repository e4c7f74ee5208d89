/*
 * Turns a request already split into its parts into an answer, checking in a fixed order: Host,
 * token or cookie, method, then path. The window page ties the steps together: it sets the session
 * cookie and names the seam script, and the page's later requests for files, script and socket
 * pass by that cookie. Windows and bodies are looked up anew for each request, and no call changes
 * the object. Refusals are built by plain(), and every answer leaves through with_extra_headers().
 */
#include "routes.hpp"

#include "access_token.hpp"
#include "page_document.hpp"
#include "request_text.hpp"

namespace zr::framework::headless {
namespace {

constexpr std::string_view kWindowPrefix = "/w/";
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

}  // namespace

Routes::Routes(RouteSecrets secrets, std::shared_ptr<const WindowTable> windows,
               std::shared_ptr<const PageContent> content)
    : secrets_(std::move(secrets)), windows_(std::move(windows)), content_(std::move(content)) {}

HttpAnswer Routes::answer(const HttpRequestParts& request) const {
  // Comes before any lookup, so that without token or cookie the status does not tell which
  // windows or files exist.
  if (auto refusal = refuse_unauthorised(request, true)) return *refusal;
  if (request.method != "GET") return plain(405, "método não permitido\n");

  const std::string_view path = target_path(request.target);
  if (path == "/windows") {
    HttpAnswer list{200, "application/json", windows_json(windows_->list()), {}};
    return with_extra_headers(std::move(list));
  }
  if (path.starts_with(kWindowPrefix)) {
    // Everything after the prefix is one encoded label: "/w/a%2Fb" asks for window "a/b". "/w/"
    // gives an empty label, which the table refuses to hold, so it ends as 404.
    const auto label = percent_decode(path.substr(kWindowPrefix.size()));
    if (!label) return plain(400, "rótulo de janela inválido\n");
    return window_page(*label);
  }
  // Gets the whole target, because the label is in the query that `path` has lost.
  if (path == kSeamScriptPath) return seam_script(request.target);
  if (path == kSocketPath) return plain(400, "este endereço aceita apenas uma conexão WebSocket\n");
  return page_file(path);
}

bool Routes::authorised(const HttpRequestParts& request) const { return !refuse_unauthorised(request, true); }

HttpAnswer Routes::unreadable(unsigned status) const {
  switch (status) {
    case 413: return plain(413, "corpo da requisição grande demais\n");
    case 431: return plain(431, "cabeçalhos da requisição grandes demais\n");
    default: return plain(400, "requisição inválida\n");
  }
}

// The order of the checks decides the status: 400 for a foreign Host, 401 without the cookie, 403
// for another Origin, 400 for a wrong method or path, 404 for an unknown window.
Result<std::string, HttpAnswer> Routes::accept_socket(const HttpRequestParts& request) const {
  // Only the page we served opens its seam: the session cookie, never a token in the address.
  if (auto refusal = refuse_unauthorised(request, false)) return fail(std::move(*refusal));
  if (request.origin != secrets_.base) return fail(plain(403, "origem recusada\n"));
  if (request.method != "GET" || target_path(request.target) != kSocketPath) {
    return fail(plain(400, "requisição inválida\n"));
  }
  const auto label = query_value(request.target, "label");
  // The window may still close after this lookup, so run_page_socket() asks has_window() again
  // once the page is registered.
  if (!label || !windows_->find(*label)) return fail(plain(404, "janela desconhecida\n"));
  return *label;
}

std::optional<HttpAnswer> Routes::refuse_unauthorised(const HttpRequestParts& request, bool token_allowed) const {
  // A page of another site that resolves its own name to this address (DNS rebinding) names
  // that site in its Host header.
  if (request.host != secrets_.authority) return plain(400, "endereço do servidor inválido\n");
  if (token_allowed) {
    // A missing or wrong token is not yet a refusal: a request with an outdated token in its
    // address still passes with a valid cookie.
    const auto token = query_value(request.target, "token");
    if (token && same_secret(*token, secrets_.token)) return std::nullopt;
  }
  const auto cookie = cookie_value(request.cookie, secrets_.cookie_name);
  if (cookie && same_secret(*cookie, secrets_.cookie_value)) return std::nullopt;
  return plain(401, "não autorizado\n");
}

HttpAnswer Routes::window_page(const std::string& label) const {
  const auto window = windows_->find(label);
  if (!window) return plain(404, "janela desconhecida\n");
  auto document = content_->file(window->page);
  // Two different failures: an error means that reading failed (500), an empty result that there
  // is no such page (404).
  if (!document) return plain(500, "falha ao ler a página: " + document.error().describe() + "\n");
  if (!*document) return plain(404, "página não encontrada\n");

  // seam_script() reads this label back with query_value(), which decodes it: "a b" travels as
  // "a%20b". Unencoded, a "&" or "#" in a label would cut it short.
  const std::string script_url = std::string(kSeamScriptPath) + "?label=" + percent_encode(label);
  HttpAnswer page{200, (*document)->mime, with_seam_script((*document)->body, script_url), {}};
  // The page's own files, its seam script and its seam socket are authorised by this cookie;
  // the page's script cannot read it.
  page.headers.emplace_back("Set-Cookie", secrets_.cookie_name + "=" + secrets_.cookie_value +
                                              "; HttpOnly; SameSite=Strict; Path=/");
  page.headers.emplace_back("Cache-Control", "no-store");
  return with_extra_headers(std::move(page));
}

HttpAnswer Routes::seam_script(std::string_view target) const {
  const auto label = query_value(target, "label");
  if (!label || !windows_->find(*label)) return plain(404, "janela desconhecida\n");
  HttpAnswer script{200, "text/javascript; charset=utf-8", content_->seam_script(*label), {}};
  script.headers.emplace_back("Cache-Control", "no-store");
  return with_extra_headers(std::move(script));
}

HttpAnswer Routes::page_file(std::string_view path) const {
  auto file = content_->file(path);
  if (!file) return plain(500, "falha ao ler o arquivo: " + file.error().describe() + "\n");
  if (!*file) return plain(404, "não encontrado\n");
  return with_extra_headers(HttpAnswer{200, (*file)->mime, std::move((*file)->body), {}});
}

HttpAnswer Routes::plain(unsigned status, std::string_view text) const {
  return with_extra_headers(HttpAnswer{status, std::string(kPlainText), std::string(text), {}});
}

HttpAnswer Routes::with_extra_headers(HttpAnswer answer) const {
  // Appended after the answer's own headers without replacing any, so a name present in both lists
  // appears twice.
  for (const auto& header : content_->extra_headers()) answer.headers.push_back(header);
  return answer;
}

}  // namespace zr::framework::headless
