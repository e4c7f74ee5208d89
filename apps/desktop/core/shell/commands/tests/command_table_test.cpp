// The command and event tables: names, which run on the main thread, what needs the state,
// and that a name is found only when it is exactly right.
#include "zr/shell/commands/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "zr/settings/recents.hpp"

namespace zr::shell {
namespace {

TEST(CommandTable, TwentyEightCommandsSeventeenOnTheMainThread) {
  const auto table = command_table();
  ASSERT_EQ(table.size(), kCommandCount);
  std::set<std::string_view> names, tasks, stateless;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandSpec& spec = table[i];
    EXPECT_EQ(static_cast<std::size_t>(spec.command), i) << spec.name;  // in enumeration order
    EXPECT_EQ(&spec_of(spec.command), &spec);
    EXPECT_GE(spec.name.size(), 6u);
    EXPECT_LE(spec.name.size(), 25u);
    names.insert(spec.name);
    if (spec.runs_on == RunsOn::task) tasks.insert(spec.name);
    if (!spec.needs_state) stateless.insert(spec.name);
  }
  EXPECT_EQ(names.size(), kCommandCount);
  EXPECT_EQ(tasks, (std::set<std::string_view>{"lookup", "connect_to", "end_session", "wake_device", "session_info",
                                                "check_update", "save_settings", "list_sessions", "install_update",
                                                "respond_session", "get_server_status"}));
  EXPECT_EQ(stateless, (std::set<std::string_view>{"quit_app", "app_version", "is_autostart", "set_autostart",
                                                    "check_update", "install_update"}));
}

TEST(CommandTable, ArgumentKeysAndKindsInOrder) {
  using enum ArgKind;
  struct Row {
    std::string_view name;
    std::vector<std::pair<std::string_view, ArgKind>> args;
  };
  const Row rows[] = {
      {"lookup", {{"deviceId", text}}},
      {"add_recent", {{"deviceId", text}, {"alias", optional_text}}},
      {"connect_to", {{"deviceId", text}}},
      {"end_session", {{"sessionId", text}}},
      {"wake_device", {{"deviceId", text}, {"mac", optional_text}}},
      {"session_info", {{"sessionId", text}}},
      {"save_settings", {{"patch", object}}},
      {"remove_recent", {{"deviceId", text}}},
      {"set_autostart", {{"enabled", boolean}}},
      {"toggle_favorite", {{"deviceId", text}}},
      {"respond_session", {{"sessionId", text}, {"accept", boolean}, {"permissions", permissions}}},
      {"has_saved_password", {{"deviceId", text}}},
      {"remember_device_mac", {{"deviceId", text}, {"mac", text}}},
      {"forget_access_password", {{"deviceId", text}}},
      {"set_unattended_password", {{"password", text}}},
      {"remember_access_password", {{"deviceId", text}, {"password", text}}},
  };
  std::size_t with_args = 0;
  for (const auto& spec : command_table()) with_args += !spec.args.empty();
  EXPECT_EQ(with_args, std::size(rows));
  for (const Row& row : rows) {
    const CommandSpec* spec = find_command(row.name);
    ASSERT_NE(spec, nullptr) << row.name;
    ASSERT_EQ(spec->args.size(), row.args.size()) << row.name;
    for (std::size_t i = 0; i < row.args.size(); ++i) {
      EXPECT_EQ(spec->args[i].key, row.args[i].first) << row.name;
      EXPECT_EQ(spec->args[i].kind, row.args[i].second) << row.name;
    }
  }
}

TEST(CommandTable, OnlyTheExactNameIsFound) {
  for (const auto& spec : command_table()) {
    EXPECT_EQ(find_command(spec.name), &spec);
    std::string upper(spec.name);
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    for (const std::string& variant : {upper, " " + std::string(spec.name), std::string(spec.name) + " ",
                                       std::string(spec.name) + "\n", std::string(spec.name).substr(1)}) {
      EXPECT_EQ(find_command(variant), nullptr) << variant;
    }
  }
  using namespace std::string_view_literals;
  for (std::string_view other : {""sv, "window.close"sv, "event.listen"sv, "get_settings\0x"sv, "GET_SETTINGS"sv}) {
    EXPECT_EQ(find_command(other), nullptr) << other;
  }
}

TEST(EventTable, TenEventsIncludingTheOnesTheCoreSends) {
  std::set<std::string_view> names(kEvents.begin(), kEvents.end());
  EXPECT_EQ(names.size(), 10u);
  for (std::string_view core_event : {std::string_view(settings::kRecentsChangedEvent), std::string_view("session-state"),
                                      std::string_view("server-status"), std::string_view("wake-result")}) {
    EXPECT_TRUE(names.contains(core_event)) << core_event;
  }
}

}  // namespace
}  // namespace zr::shell
