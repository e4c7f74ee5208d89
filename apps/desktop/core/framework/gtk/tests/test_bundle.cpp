/*
 * Supplies the pages the window tests load, as Brotli-compressed assets held in memory, with the
 * response headers that go with them. The constructor compresses each text into `bytes_` and adds
 * an entry that refers to the stored path and bytes, so the bundle must outlive whatever uses its
 * entries. The pages report back in two ways: test.js marks the body as ready, and app-check.js
 * sends its findings with a "done" command.
 */
#include "test_bundle.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace zr::framework::gtk::test {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the compressed length, to which the buffer
  // is then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// The inline script probes the policy from page_headers: that policy does not allow inline code,
// so window.inlineRan stays unset when the headers are applied.
constexpr const char* kIndex = R"(<!doctype html>
<html lang="pt-BR">
<head>
<meta charset="UTF-8">
<title>Página de teste</title>
<link rel="stylesheet" href="/assets/test.css" crossorigin>
<script type="module" src="/assets/test.js" crossorigin></script>
<script>window.inlineRan = true;</script>
</head>
<body>
<main>
<h1 id="label">…</h1>
<p>Página de teste do sistema de janelas: servida pelo esquema próprio, com a ponte da página.</p>
</main>
</body>
</html>
)";

// A module runs after the document is parsed, so the heading and the body exist. The mark comes
// last, so a ready page already shows its label, or "sem ponte" when there is no seam.
constexpr const char* kScript = R"(// Shows the window label the seam reports, and marks the page ready.
const heading = document.getElementById("label");
heading.textContent = window.__zr ? `Janela "${window.__zr.label}"` : "sem ponte";
document.body.dataset.ready = "1";
)";

// With border-box the 6px border counts towards the full height and does not make the page scroll.
constexpr const char* kStyle = R"(html, body { margin: 0; height: 100%; }
body { background: #14202e; color: #e8eef5; font-family: sans-serif; display: flex; align-items: center;
       justify-content: center; border: 6px solid #3d8bfd; box-sizing: border-box; }
h1 { font-size: 40px; margin: 0 0 12px; }
p { font-size: 18px; color: #9fb3c8; }
)";

// The script stands before the heading it fills, which works because modules are deferred.
constexpr const char* kSecond = R"(<!doctype html>
<html><head><meta charset="UTF-8"><title>Segunda</title></head>
<body><script type="module" src="/assets/test.js" crossorigin></script><h1 id="label"></h1></body></html>
)";

// Drives the real application core from the page: a command, an event, a window operation.
constexpr const char* kAppPage = R"(<!doctype html>
<html><head><meta charset="UTF-8"><title>Aplicativo</title>
<script type="module" src="/assets/app-check.js" crossorigin></script></head>
<body><h1>Aplicativo</h1></body></html>
)";

// The listener is registered before emit_tick is called, or the event could be missed. The
// expected rejection of unknown_command is turned into a value, so it is stored in `refused` and
// does not end in the catch. "done" is sent from the tick handler, or from the outer catch when an
// earlier step fails.
constexpr const char* kAppScript = R"(// Reports to the program what the seam gave the page.
const zr = window.__zr;
const results = { label: zr.label };
async function report() {
  try {
    results.title = await zr.window.title();
    results.refused = await zr.invoke("unknown_command").then(() => "resolved", (e) => e);
  } catch (e) {
    results.error = String(e);
  }
  await zr.invoke("done", results);
}
try {
  results.ping = await zr.invoke("ping", { n: 1, t: "ação" });
  await zr.listen("tick", (e) => {
    results.tick = e.payload;
    report();
  });
  await zr.invoke("emit_tick");
} catch (e) {
  results.error = String(e);
  await zr.invoke("done", results);
}
)";

}  // namespace

TestBundle::TestBundle(std::vector<TestFile> files) {
  // Reserve first: entries hold views of these strings and vectors.
  paths_.reserve(files.size() + 4);
  // The four extra places are for add_corrupt, which must not make these vectors grow.
  bytes_.reserve(files.size() + 4);
  for (const TestFile& file : files) {
    paths_.push_back(file.path);
    bytes_.push_back(compress(file.content));
    // The size stored is that of the uncompressed text, which decompress uses for its buffer and
    // its final check.
    entries_.push_back(AssetEntry{paths_.back(), bytes_.back(), file.content.size()});
  }
}

void TestBundle::add_corrupt(std::string path) {
  // Growing would move the strings, and a short string keeps its characters inside itself, so the
  // views in existing entries would dangle. A full bundle therefore throws.
  if (paths_.size() == paths_.capacity()) throw std::logic_error("test bundle is full");
  paths_.push_back(std::move(path));
  bytes_.push_back({0xde, 0xad, 0xbe, 0xef, 0x00, 0x11});
  entries_.push_back(AssetEntry{paths_.back(), bytes_.back(), 100});
}

// Built at the first call and kept until the process ends, so the pages are compressed once and
// the entries stay valid for every test.
const TestBundle& page_bundle() {
  static const TestBundle bundle({
      {"/index.html", kIndex},
      {"/second.html", kSecond},
      {"/assets/test.js", kScript},
      {"/assets/test.css", kStyle},
      {"/app.html", kAppPage},
      {"/assets/app-check.js", kAppScript},
  });
  return bundle;
}

HeaderList page_headers() {
  return {
      {"Content-Security-Policy", "default-src 'self'; connect-src 'self' ws://127.0.0.1:*"},
      {"X-Content-Type-Options", "nosniff"},
  };
}

}  // namespace zr::framework::gtk::test
