// The JSON forms the main window and the viewer window read.
#include <gtest/gtest.h>

#include "zr/session/manager/session_record.hpp"

namespace zr::session {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

TEST(SessionRecordJson, FieldOrderAndNulls) {
  struct Row {
    SessionRecord record;
    std::string json;
  };
  const std::vector<Row> rows = {
      {{kId, Role::viewer, "123456789", std::nullopt, "ended", std::nullopt},
       R"({"session_id":")" + kId + R"(","role":"viewer","peer":"123456789","peer_alias":null,"state":"ended","message":null})"},
      {{kId, Role::host, "987654321", "Sala \"2\"", "ended", "senha incorreta 3 vezes"},
       R"({"session_id":")" + kId +
           R"(","role":"host","peer":"987654321","peer_alias":"Sala \"2\"","state":"ended","message":"senha incorreta 3 vezes"})"},
      {{kId, Role::host, "1", "", "active", ""},
       R"({"session_id":")" + kId + R"(","role":"host","peer":"1","peer_alias":"","state":"active","message":""})"},
  };
  for (const auto& row : rows) EXPECT_EQ(session_record_write_json(row.record), row.json);
  EXPECT_EQ(session_records_write_json({}), "[]");
  EXPECT_EQ(session_records_write_json({rows[0].record}), "[" + rows[0].json + "]");
}

TEST(SessionRecordJson, InvalidUtf8DoesNotThrow) {
  SessionRecord record{kId, Role::viewer, "1", std::string("\xff\xfe"), "ended", std::nullopt};
  EXPECT_NO_THROW((void)session_record_write_json(record));
}

TEST(SessionInfoJson, SixMembersInOrder) {
  SessionInfo info{kId, "123456789", std::nullopt, 40123, "ab", true};
  EXPECT_EQ(session_info_write_json(info),
            R"({"session_id":")" + kId +
                R"(","peer":"123456789","peer_alias":null,"bridge_port":40123,"bridge_token":"ab","has_saved_password":true})");
  info.peer_alias = "Casa";
  info.has_saved_password = false;
  EXPECT_EQ(session_info_write_json(info),
            R"({"session_id":")" + kId +
                R"(","peer":"123456789","peer_alias":"Casa","bridge_port":40123,"bridge_token":"ab","has_saved_password":false})");
}

}  // namespace
}  // namespace zr::session
