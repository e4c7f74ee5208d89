/*
 * Checks how a JSON release document is read and how the package for a platform is chosen from it.
 * This takes two steps with the same key list: read_release_document parses and validates, then
 * artifact_for picks an entry. A document can therefore read well and still offer nothing for this
 * platform, which shows up only in the second step.
 */
#include "zr/framework/updater/release_document.hpp"

#include <gtest/gtest.h>

namespace zr::framework::updater {
namespace {

// The order is the preference: the "-tar" entry wins when a document has both.
const std::vector<std::string> kKeys = {"linux-x86_64-tar", "linux-x86_64"};

Result<ReleaseDocument> read(std::string_view text) { return read_release_document(text, kKeys); }

TEST(ReleaseDocument, ReadsTheMembersItUses) {
  // The darwin entry is a bare number, yet the document is accepted: entries under keys not asked
  // for are not held to the url and signature form. Unknown members such as "extra" are passed
  // over as well.
  auto doc = read(R"({"version":"v0.3.0","notes":"Correções","pub_date":"2025-03-01T09:05:07Z","extra":{"a":[1,2]},
    "platforms":{"windows-x86_64":{"url":"https://x/w.exe","signature":"c2ln"},
                 "linux-x86_64":{"url":"https://x/l.tar.gz","signature":"U0lH"},
                 "darwin-aarch64":42}})");
  ASSERT_TRUE(doc.ok()) << doc.error().describe();
  EXPECT_EQ(doc->version.to_string(), "0.3.0");
  EXPECT_EQ(doc->notes, "Correções");
  ASSERT_TRUE(doc->pub_date.has_value());
  EXPECT_EQ(format_release_date(*doc->pub_date), "2025-03-01 9:05:07.0 +00:00:00");
  auto artifact = artifact_for(*doc, kKeys);
  ASSERT_TRUE(artifact.ok());
  EXPECT_EQ(*artifact, (ReleaseArtifact{"https://x/l.tar.gz", "U0lH"}));
}

TEST(ReleaseDocument, PlatformEntriesAreTakenInOrderOrTheDocumentsOwn) {
  struct Case {
    const char* text;
    const char* url;  // nullptr: no artifact for this platform
  };
  // A "platforms" object, even an empty one, shuts out the url and signature at the top level.
  // Null counts as absent, so there the top-level pair is used and "g" comes back. In the first
  // row the key list decides, not the order in the text, and gives "a".
  const Case cases[] = {
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"},
          "linux-x86_64-tar":{"url":"a","signature":"s"}}})", "a"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"b","signature":"s"}}})", "b"},
      {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})", nullptr},
      {R"({"version":"1.0.0","platforms":{}})", nullptr},
      {R"({"version":"1.0.0","platforms":{},"url":"g","signature":"s"})", nullptr},
      {R"({"version":"1.0.0","url":"g","signature":"s"})", "g"},
      {R"({"version":"1.0.0","platforms":null,"url":"g","signature":"s"})", "g"},
      {R"({"version":"1.0.0"})", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = read(c.text);
    ASSERT_TRUE(doc.ok()) << doc.error().describe();
    auto artifact = artifact_for(*doc, kKeys);
    if (!c.url) {
      EXPECT_FALSE(artifact.ok());
      continue;
    }
    ASSERT_TRUE(artifact.ok()) << artifact.error().describe();
    EXPECT_EQ(artifact->url, c.url);
  }
  // The entry for "x" lacks both members but is under no wanted key, so reading succeeds and the
  // failure comes from the choice. The message lists the keys in the order they were tried.
  auto none = artifact_for(*read(R"({"version":"1.0.0","platforms":{"x":{}}})"), kKeys);
  EXPECT_EQ(none.error().describe(),
            "a versão não tem pacote para esta plataforma (\"linux-x86_64-tar\", \"linux-x86_64\")");
}

TEST(ReleaseDocument, VersionUnderNameAndOptionalsAsNull) {
  auto doc = read(R"({"name":"1.2.3","notes":null,"pub_date":null})");
  ASSERT_TRUE(doc.ok()) << doc.error().describe();
  EXPECT_EQ(doc->version.to_string(), "1.2.3");
  EXPECT_FALSE(doc->notes.has_value());
  EXPECT_FALSE(doc->pub_date.has_value());
  // "version" wins over a display name.
  EXPECT_EQ(read(R"({"name":"Zavel Remote 1.2.3","version":"1.2.4"})")->version.to_string(), "1.2.4");
}

TEST(ReleaseDocument, RefusesWhatItCannotUse) {
  struct Case {
    const char* text;
    const char* error;
  };
  // An incomplete entry under a wanted key already fails while reading, unlike one for another
  // platform. Bad versions and dates keep the message of their own parser, without the document
  // prefix. A repeated member is refused, so neither "1.0.0" nor "2.0.0" silently wins.
  const Case cases[] = {
      {"", "documento de versão inválido: "},
      {"[1]", "documento de versão inválido: invalid type: sequence, expected a map"},
      {R"({"notes":"x"})", "documento de versão inválido: falta \"version\""},
      {R"({"version":3})", "documento de versão inválido: \"version\": invalid type: integer `3`, expected a string"},
      {R"({"version":"1.0"})", "versão inválida: \"1.0\""},
      {R"({"version":"1.0.0","pub_date":"ontem"})", "data de publicação inválida: \"ontem\""},
      {R"({"version":"1.0.0","notes":["a"]})", "documento de versão inválido: \"notes\": invalid type: sequence, expected a string"},
      {R"({"version":"1.0.0","platforms":[]})", "documento de versão inválido: \"platforms\": invalid type: sequence, expected a map"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "documento de versão inválido: \"platforms\".\"linux-x86_64\": falta \"signature\""},
      {R"({"version":"1.0.0","url":"u"})", "documento de versão inválido: falta \"signature\""},
      {R"({"version":"1.0.0","version":"2.0.0"})", "documento de versão inválido: membro repetido: \"version\""},
      {"\xEF\xBB\xBF{\"version\":\"1.0.0\"}", "documento de versão inválido: "},
      {"{\"version\":\"1.0.0\"} x", "documento de versão inválido: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = read(c.text);
    ASSERT_FALSE(doc.ok());
    // Compared as a prefix because some rows give only the fixed start of the message and leave
    // the detail after it open.
    EXPECT_TRUE(doc.error().describe().starts_with(c.error)) << doc.error().describe();
  }
}

TEST(ReleaseDocument, ThisBuildsPlatformKeys) {
  // The count holds on every architecture, while the names are checked on x86_64 only.
  const auto keys = platform_keys();
  ASSERT_EQ(keys.size(), 2u);
#if defined(__x86_64__)
  EXPECT_EQ(keys[0], "linux-x86_64-tar");
  EXPECT_EQ(keys[1], "linux-x86_64");
#endif
}

}  // namespace
}  // namespace zr::framework::updater
