#include "zr/shell/commands/command_table.hpp"

#include <algorithm>

namespace zr::shell {
namespace {

using enum ArgKind;
using enum RunsOn;

constexpr ArgSpec kDeviceId[] = {{"deviceId", text}};
constexpr ArgSpec kDeviceAlias[] = {{"deviceId", text}, {"alias", optional_text}};
constexpr ArgSpec kDeviceMac[] = {{"deviceId", text}, {"mac", optional_text}};
constexpr ArgSpec kDeviceMacText[] = {{"deviceId", text}, {"mac", text}};
constexpr ArgSpec kDevicePassword[] = {{"deviceId", text}, {"password", text}};
constexpr ArgSpec kSessionId[] = {{"sessionId", text}};
constexpr ArgSpec kRespond[] = {{"sessionId", text}, {"accept", boolean}, {"permissions", permissions}};
constexpr ArgSpec kPatch[] = {{"patch", object}};
constexpr ArgSpec kEnabled[] = {{"enabled", boolean}};
constexpr ArgSpec kPassword[] = {{"password", text}};

constexpr std::span<const ArgSpec> none() { return {}; }

const std::array<CommandSpec, kCommandCount> kTable = {{
    {Command::lookup, "lookup", kDeviceId, task, true},
    {Command::quit_app, "quit_app", none(), main_thread, false},
    {Command::add_recent, "add_recent", kDeviceAlias, main_thread, true},
    {Command::connect_to, "connect_to", kDeviceId, task, true},
    {Command::list_recent, "list_recent", none(), main_thread, true},
    {Command::end_session, "end_session", kSessionId, task, true},
    {Command::app_version, "app_version", none(), main_thread, false},
    {Command::wake_device, "wake_device", kDeviceMac, task, true},
    {Command::get_identity, "get_identity", none(), main_thread, true},
    {Command::get_settings, "get_settings", none(), main_thread, true},
    {Command::session_info, "session_info", kSessionId, task, true},
    {Command::check_update, "check_update", none(), task, false},
    {Command::is_autostart, "is_autostart", none(), main_thread, false},
    {Command::save_settings, "save_settings", kPatch, task, true},
    {Command::remove_recent, "remove_recent", kDeviceId, main_thread, true},
    {Command::list_sessions, "list_sessions", none(), task, true},
    {Command::set_autostart, "set_autostart", kEnabled, main_thread, false},
    {Command::install_update, "install_update", none(), task, false},
    {Command::toggle_favorite, "toggle_favorite", kDeviceId, main_thread, true},
    {Command::respond_session, "respond_session", kRespond, task, true},
    {Command::get_server_status, "get_server_status", none(), task, true},
    {Command::has_saved_password, "has_saved_password", kDeviceId, main_thread, true},
    {Command::remember_device_mac, "remember_device_mac", kDeviceMacText, main_thread, true},
    {Command::forget_access_password, "forget_access_password", kDeviceId, main_thread, true},
    {Command::set_unattended_password, "set_unattended_password", kPassword, main_thread, true},
    {Command::has_unattended_password, "has_unattended_password", none(), main_thread, true},
    {Command::remember_access_password, "remember_access_password", kDevicePassword, main_thread, true},
    {Command::clear_unattended_password, "clear_unattended_password", none(), main_thread, true},
}};

}  // namespace

std::span<const CommandSpec> command_table() { return kTable; }

const CommandSpec* find_command(std::string_view name) {
  // No two names are alike; a plain scan compares lengths before bytes.
  const auto it = std::find_if(kTable.begin(), kTable.end(), [&](const CommandSpec& s) { return s.name == name; });
  return it == kTable.end() ? nullptr : &*it;
}

const CommandSpec& spec_of(Command command) { return kTable[static_cast<std::size_t>(command)]; }

}  // namespace zr::shell
