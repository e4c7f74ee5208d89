// Reading each command's arguments by kind: right, missing and wrong-typed values, and the
// texts that name the command and the key.
#include "zr/shell/commands/arguments.hpp"

#include <gtest/gtest.h>

namespace zr::shell {
namespace {

using nlohmann::json;

struct Row {
  std::string_view command;
  const char* args;      // the page's argument object as JSON text
  const char* error;     // nullptr: read
};

const Row kRows[] = {
    // text
    {"lookup", R"({"deviceId":"123 456 789"})", nullptr},
    {"lookup", R"({})", R"(comando lookup: falta o argumento "deviceId")"},
    {"lookup", R"({"deviceId":null})", R"(comando lookup: argumento "deviceId" inválido: invalid type: null, expected a string)"},
    {"lookup", R"({"deviceId":123456789})", R"(comando lookup: argumento "deviceId" inválido: invalid type: integer `123456789`, expected a string)"},
    {"lookup", R"({"deviceid":"123456789"})", R"(comando lookup: falta o argumento "deviceId")"},
    {"lookup", R"({"device_id":"123456789"})", R"(comando lookup: falta o argumento "deviceId")"},
    {"connect_to", R"({"deviceId":["1"]})", R"(comando connect_to: argumento "deviceId" inválido: invalid type: sequence, expected a string)"},
    {"end_session", R"({"sessionId":{}})", R"(comando end_session: argumento "sessionId" inválido: invalid type: map, expected a string)"},
    {"session_info", R"({"sessionId":true})", R"(comando session_info: argumento "sessionId" inválido: invalid type: boolean `true`, expected a string)"},
    {"remove_recent", R"({"deviceId":""})", nullptr},
    {"toggle_favorite", R"({"deviceId":1.5})", R"(comando toggle_favorite: argumento "deviceId" inválido: invalid type: floating point `1.5`, expected a string)"},
    {"has_saved_password", R"({})", R"(comando has_saved_password: falta o argumento "deviceId")"},
    {"forget_access_password", R"({"deviceId":"x"})", nullptr},
    {"set_unattended_password", R"({"password":12345678})", R"(comando set_unattended_password: argumento "password" inválido: invalid type: integer `12345678`, expected a string)"},
    {"set_unattended_password", R"({})", R"(comando set_unattended_password: falta o argumento "password")"},
    // optional text
    {"add_recent", R"({"deviceId":"1","alias":"Casa"})", nullptr},
    {"add_recent", R"({"deviceId":"1","alias":null})", nullptr},
    {"add_recent", R"({"deviceId":"1"})", nullptr},
    {"add_recent", R"({"deviceId":"1","alias":7})", R"(comando add_recent: argumento "alias" inválido: invalid type: integer `7`, expected a string or null)"},
    {"add_recent", R"({"alias":"Casa"})", R"(comando add_recent: falta o argumento "deviceId")"},
    {"wake_device", R"({"deviceId":"1"})", nullptr},
    {"wake_device", R"({"deviceId":"1","mac":null})", nullptr},
    {"wake_device", R"({"deviceId":"1","mac":false})", R"(comando wake_device: argumento "mac" inválido: invalid type: boolean `false`, expected a string or null)"},
    // two texts: the first bad one is told
    {"remember_device_mac", R"({"deviceId":"1","mac":"aa:bb:cc:dd:ee:ff"})", nullptr},
    {"remember_device_mac", R"({"deviceId":"1"})", R"(comando remember_device_mac: falta o argumento "mac")"},
    {"remember_device_mac", R"({"deviceId":"1","mac":null})", R"(comando remember_device_mac: argumento "mac" inválido: invalid type: null, expected a string)"},
    {"remember_access_password", R"({"deviceId":2,"password":3})", R"(comando remember_access_password: argumento "deviceId" inválido: invalid type: integer `2`, expected a string)"},
    {"remember_access_password", R"({"deviceId":"2"})", R"(comando remember_access_password: falta o argumento "password")"},
    // boolean
    {"set_autostart", R"({"enabled":true})", nullptr},
    {"set_autostart", R"({"enabled":"true"})", R"(comando set_autostart: argumento "enabled" inválido: invalid type: string "true", expected a boolean)"},
    {"set_autostart", R"({"enabled":1})", R"(comando set_autostart: argumento "enabled" inválido: invalid type: integer `1`, expected a boolean)"},
    {"set_autostart", R"({})", R"(comando set_autostart: falta o argumento "enabled")"},
    // permissions
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":{"audio":true}})", nullptr},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":[true,false]})", nullptr},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":{}})", nullptr},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":null})", R"(comando respond_session: argumento "permissions" inválido: invalid type: null, expected struct Permissions)"},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":"all"})", R"(comando respond_session: argumento "permissions" inválido: invalid type: string "all", expected struct Permissions)"},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":{"view":1}})", R"(comando respond_session: argumento "permissions" inválido: invalid type: integer `1`, expected a boolean)"},
    {"respond_session", R"({"sessionId":"s","accept":true,"permissions":[true,0]})", R"(comando respond_session: argumento "permissions" inválido: invalid type: integer `0`, expected a boolean)"},
    {"respond_session", R"({"sessionId":"s","accept":true})", R"(comando respond_session: falta o argumento "permissions")"},
    {"respond_session", R"({"sessionId":"s","permissions":{}})", R"(comando respond_session: falta o argumento "accept")"},
    {"respond_session", R"({"accept":true,"permissions":{}})", R"(comando respond_session: falta o argumento "sessionId")"},
    // a settings patch: an object, whatever it holds; nothing else reaches the body
    {"save_settings", R"({"patch":{}})", nullptr},
    {"save_settings", R"({"patch":{"nao_existe":[1]}})", nullptr},
    {"save_settings", R"({"patch":null})", R"(comando save_settings: argumento "patch" inválido: invalid type: null, expected a map)"},
    {"save_settings", R"({"patch":[]})", R"(comando save_settings: argumento "patch" inválido: invalid type: sequence, expected a map)"},
    {"save_settings", R"({"patch":"texto"})", R"(comando save_settings: argumento "patch" inválido: invalid type: string "texto", expected a map)"},
    {"save_settings", R"({"patch":5})", R"(comando save_settings: argumento "patch" inválido: invalid type: integer `5`, expected a map)"},
    {"save_settings", R"({})", R"(comando save_settings: falta o argumento "patch")"},
    // no arguments: whatever the page passes is ignored
    {"get_settings", R"({"x":1})", nullptr},
    {"quit_app", R"(null)", nullptr},
    // not an object: no keys at all
    {"lookup", R"(["123456789"])", R"(comando lookup: falta o argumento "deviceId")"},
    {"lookup", R"("123456789")", R"(comando lookup: falta o argumento "deviceId")"},
};

TEST(ReadArguments, Table) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.args);
    const CommandSpec* spec = find_command(row.command);
    ASSERT_NE(spec, nullptr);
    auto read = read_arguments(*spec, json::parse(row.args));
    if (row.error) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), row.error);
    } else {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read->size(), spec->args.size());
    }
  }
}

TEST(ReadArguments, ValuesComeOutAsGiven) {
  auto recent = read_arguments(*find_command("add_recent"), json::parse(R"({"alias":"<b>Casa</b>","deviceId":" 1 "})"));
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->text(0), " 1 ");  // not trimmed or checked here
  EXPECT_EQ(recent->optional_text(1), "<b>Casa</b>");
  auto absent = read_arguments(*find_command("add_recent"), json::parse(R"({"deviceId":"1","alias":null})"));
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent->optional_text(1), std::nullopt);

  auto respond = read_arguments(*find_command("respond_session"),
                                json::parse(R"({"sessionId":"s","accept":false,"permissions":{"audio":true,"view":false}})"));
  ASSERT_TRUE(respond);
  EXPECT_FALSE(respond->boolean(1));
  protocol::Permissions expected;
  expected.audio = true;
  expected.view = false;
  EXPECT_EQ(respond->permissions(2), expected);
  auto by_position = read_arguments(*find_command("respond_session"),
                                    json::parse(R"({"sessionId":"s","accept":true,"permissions":[false,false]})"));
  ASSERT_TRUE(by_position);
  protocol::Permissions positional;
  positional.view = false;
  positional.control_input = false;
  EXPECT_EQ(by_position->permissions(2), positional);

  auto patch = read_arguments(*find_command("save_settings"), json::parse(R"({"patch":{"theme":"dark"}})"));
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->json(0), json::parse(R"({"theme":"dark"})"));
}

}  // namespace
}  // namespace zr::shell
