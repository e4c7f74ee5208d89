/*
 * Turns the JSON text that announces a release into a checked ReleaseDocument, then picks the
 * artifact for the running platform from it. The text is parsed strictly, then read member by
 * member, and the first bad member ends the work with a failure. The result holds either a
 * per-platform map or one generic artifact, and has_platforms records which form the document
 * used. Reading and picking should get the same key list, because only entries for the keys given
 * while reading are kept.
 */
#include "zr/framework/updater/release_document.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "zr/protocol/json_kinds.hpp"
#include "zr/protocol/strict_json.hpp"

namespace zr::framework::updater {
namespace {

using nlohmann::json;

constexpr std::string_view kDocument = "documento de versão inválido";

Failure<Error> invalid(std::string why) { return fail(std::string(kDocument), std::move(why)); }

// A member that must be text when present; null counts as absent.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid(std::string("\"") + key + "\": " + protocol::invalid_type_error(*it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

// A missing member and a null one give the same failure. `where` is the path put before that
// message, so a bad entry reads: "platforms"."linux-x86_64": falta "url".
Result<std::string> required_text(const json& object, const char* key, const std::string& where) {
  auto value = optional_text(object, key);
  if (!value) return fail(value.error());
  if (!value->has_value()) return invalid(where + "falta \"" + key + "\"");
  return std::move(**value);
}

Result<ReleaseArtifact> read_artifact(const json& object, const std::string& where) {
  if (!object.is_object()) return invalid(where + protocol::invalid_type_error(object, "a map"));
  auto url = required_text(object, "url", where);
  if (!url) return fail(url.error());
  auto signature = required_text(object, "signature", where);
  if (!signature) return fail(signature.error());
  return ReleaseArtifact{std::move(*url), std::move(*signature)};
}

// Handed to read_json_value so that a name the object already holds refuses the whole text, rather
// than leaving two values to choose between. The quoted name is cut to 64 bytes to keep the
// message short.
protocol::JsonRefusal refuse_repeats(std::size_t, const json& object, const std::string& name) {
  if (object.contains(name)) return "membro repetido: \"" + name.substr(0, 64) + "\"";
  return std::nullopt;
}

std::string cpu_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

}  // namespace

// The order is the order of preference: on x86_64 it is "linux-x86_64-tar", then "linux-x86_64".
// The span points into a static array, so it stays valid after the return.
std::span<const std::string> platform_keys() {
  static const std::array<std::string, 2> keys = {"linux-" + cpu_name() + "-tar", "linux-" + cpu_name()};
  return keys;
}

Result<ReleaseDocument> read_release_document(std::string_view text, std::span<const std::string> keys) {
  auto parsed = protocol::read_json_value(text, kMaxReleaseDocumentDepth, refuse_repeats);
  if (!parsed) return invalid(parsed.error().text);
  const json& doc = *parsed;
  if (!doc.is_object()) return invalid(protocol::invalid_type_error(doc, "a map"));

  ReleaseDocument out;
  auto version = optional_text(doc, "version");
  if (!version) return fail(version.error());
  // "name" is tried only when "version" is absent or null. A "version" of another type has already
  // failed above and does not fall back.
  if (!version->has_value()) {
    version = optional_text(doc, "name");
    if (!version) return fail(version.error());
  }
  if (!version->has_value()) return invalid("falta \"version\"");
  auto semver = parse_release_version(**version);
  if (!semver) return fail(semver.error());
  out.version = std::move(*semver);

  auto notes = optional_text(doc, "notes");
  if (!notes) return fail(notes.error());
  out.notes = std::move(*notes);

  auto date_text = optional_text(doc, "pub_date");
  if (!date_text) return fail(date_text.error());
  if (date_text->has_value()) {
    auto date = parse_rfc3339(**date_text);
    if (!date) return fail(date.error());
    out.pub_date = *date;
  }

  const auto platforms = doc.find("platforms");
  // A "platforms" map shuts out the top-level "url" and "signature", even if no key matches. A
  // null one counts as absent and leaves them in use.
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return invalid("\"platforms\": " + protocol::invalid_type_error(*platforms, "a map"));
    out.has_platforms = true;
    for (const std::string& key : keys) {
      const auto entry = platforms->find(key);
      // Entries for other platforms are never looked at, so a malformed one there does not refuse
      // the document.
      if (entry == platforms->end()) continue;
      auto artifact = read_artifact(*entry, "\"platforms\".\"" + key + "\": ");
      if (!artifact) return fail(artifact.error());
      out.platforms.emplace(key, std::move(*artifact));
    }
  } else if (doc.contains("url") || doc.contains("signature")) {
    // One of the two members is enough to get here, so a lone "url" is refused for its missing
    // "signature". With neither, the document still reads well and artifact_for is what fails.
    auto artifact = read_artifact(doc, "");
    if (!artifact) return fail(artifact.error());
    out.generic = std::move(*artifact);
  }
  return out;
}

Result<ReleaseArtifact> artifact_for(const ReleaseDocument& document, std::span<const std::string> keys) {
  // The first key with an entry wins. When none has one, the failure lists the wanted keys and
  // does not try the generic artifact.
  if (document.has_platforms) {
    for (const std::string& key : keys) {
      if (const auto it = document.platforms.find(key); it != document.platforms.end()) return it->second;
    }
    std::string wanted;
    for (const std::string& key : keys) wanted += (wanted.empty() ? "\"" : ", \"") + key + "\"";
    return fail("a versão não tem pacote para esta plataforma (" + wanted + ")");
  }
  if (document.generic) return *document.generic;
  return invalid("faltam \"url\" e \"signature\"");
}

}  // namespace zr::framework::updater
