#pragma once
// The release document a feed serves: the newest release's version, notes, publication date
// and, per platform, where its artifact is and the signature made over it.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/framework/updater/release_date.hpp"
#include "zr/framework/updater/semver.hpp"

namespace zr::framework::updater {

struct ReleaseArtifact {
  std::string url;
  std::string signature;  // Base64 of the signature file
  bool operator==(const ReleaseArtifact&) const = default;
};

struct ReleaseDocument {
  SemVer version;                        // "version", else "name"; leading "v" letters dropped
  std::optional<std::string> notes;
  std::optional<ReleaseDate> pub_date;
  // The entries this build can use, by platform key. Other platforms' entries are not read.
  std::map<std::string, ReleaseArtifact> platforms;
  bool has_platforms = false;            // "platforms" was present
  std::optional<ReleaseArtifact> generic;  // "url" and "signature" when "platforms" is absent
};

inline constexpr std::size_t kMaxReleaseDocumentDepth = 64;

// Reads a document with the project's strict JSON reader (one value, no duplicate member
// names); only the entries of `platform_keys` are read from "platforms". Errors are texts for
// the user.
Result<ReleaseDocument> read_release_document(std::string_view text, std::span<const std::string> platform_keys);

// The first of `platform_keys` present in "platforms"; without "platforms" the document's own
// "url" and "signature". Fails when neither exists.
Result<ReleaseArtifact> artifact_for(const ReleaseDocument& document, std::span<const std::string> platform_keys);

// This build's keys in the order they are looked up: "linux-<cpu>-tar", then "linux-<cpu>".
std::span<const std::string> platform_keys();

}  // namespace zr::framework::updater
