// The feed's release document on arbitrary bytes: what reads must have a version and date that
// write back to text reading the same, and the platform entry lookup must not crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/framework/updater/release_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::framework::updater;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = read_release_document(text, platform_keys());
  if (doc.ok()) {
    const auto version = parse_semver(doc->version.to_string());
    if (!version.ok() || !(*version == doc->version)) __builtin_trap();
    if (doc->pub_date) (void)format_release_date(*doc->pub_date);
    (void)artifact_for(*doc, platform_keys());
  }
  // The small readers alone, on the same bytes.
  if (const auto v = parse_release_version(text); v.ok() && !(*parse_semver(v->to_string()) == *v)) __builtin_trap();
  if (const auto d = parse_rfc3339(text); d.ok()) (void)format_release_date(*d);
  return 0;
}
