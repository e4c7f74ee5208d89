#include "zr/protocol/page/host_msg_page.hpp"

#include <gtest/gtest.h>

namespace zr::protocol {
namespace {

Permissions default_grant() { return Permissions{}; }  // view, control_input, clipboard_text, system_info

constexpr const char* kDefaultPermissionsText =
    R"({"audio":false,"clipboard_files":false,"clipboard_text":true,"control_input":true,"file_manager":false,)"
    R"("lock_local_input":false,"privacy_mode":false,"record":false,"restart":false,"system_info":true,"view":true})";

MonitorInfo monitor(std::uint32_t id, std::string name, std::int32_t x, std::int32_t y, std::uint32_t w,
                    std::uint32_t h, bool primary) {
  return MonitorInfo{id, std::move(name), x, y, w, h, primary};
}

struct TextCase {
  const char* what;
  HostMsg msg;
  std::string text;
};

TEST(HostMsgPage, WritesEachVariantByteExact) {
  host::Ready one_monitor;
  one_monitor.monitors = {monitor(0, "DISPLAY1", 0, 0, 800, 600, true)};
  one_monitor.active = 0;
  one_monitor.permissions = default_grant();

  host::Ready two_monitors;
  two_monitors.monitors = {monitor(1, "B", -1920, -8, 1920, 1080, false), monitor(0, "A", 0, 0, 800, 600, true)};
  two_monitors.active = 1;
  two_monitors.host_alias = "Sala";
  two_monitors.host_mac = "aa:bb:cc:dd:ee:ff";

  const std::vector<TextCase> cases = {
      {"AuthRequired is a bare string", host::AuthRequired{}, R"("AuthRequired")"},
      {"AuthResult false", host::AuthResult{false}, R"({"AuthResult":{"ok":false}})"},
      {"AuthResult true", host::AuthResult{true}, R"({"AuthResult":{"ok":true}})"},
      {"Cursor negative x", host::Cursor{-5, 10, true}, R"({"Cursor":{"visible":true,"x":-5,"y":10}})"},
      {"Cursor hidden, extremes", host::Cursor{INT32_MIN, INT32_MAX, false},
       R"({"Cursor":{"visible":false,"x":-2147483648,"y":2147483647}})"},
      {"Ready, one monitor, no alias or MAC", one_monitor,
       std::string(R"({"Ready":{"active":0,"host_alias":null,"host_mac":null,"monitors":[{"h":600,"id":0,)"
                   R"("name":"DISPLAY1","primary":true,"w":800,"x":0,"y":0}],"permissions":)") +
           kDefaultPermissionsText + "}}"},
      {"Ready, two monitors in list order", two_monitors,
       std::string(R"({"Ready":{"active":1,"host_alias":"Sala","host_mac":"aa:bb:cc:dd:ee:ff","monitors":[)"
                   R"({"h":1080,"id":1,"name":"B","primary":false,"w":1920,"x":-1920,"y":-8},)"
                   R"({"h":600,"id":0,"name":"A","primary":true,"w":800,"x":0,"y":0}],"permissions":)") +
           kDefaultPermissionsText + "}}"},
      {"Frame with bytes as numbers", host::Frame{2, 128, 0, 64, 4294967295u, true, Bytes{0, 255, 16}},
       R"({"Frame":{"h":4294967295,"jpeg":[0,255,16],"keyframe":true,"monitor":2,"w":64,"x":128,"y":0}})"},
      {"Frame with no bytes", host::Frame{0, 0, 0, 0, 0, false, {}},
       R"({"Frame":{"h":0,"jpeg":[],"keyframe":false,"monitor":0,"w":0,"x":0,"y":0}})"},
      {"Clipboard", host::Clipboard{"olá"}, R"({"Clipboard":{"text":"olá"}})"},
      {"End", host::End{"Sessão encerrada"}, R"({"End":{"reason":"Sessão encerrada"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_msg_page_text(c.msg), c.text) << c.what;
  }
}

TEST(HostMsgPage, AuthRequiredIsFourteenCharacters) {
  EXPECT_EQ(host_msg_page_text(host::AuthRequired{}).size(), 14u);
  EXPECT_TRUE(host_msg_to_value(host::AuthRequired{}).is_string());
}

TEST(HostMsgPage, EscapesStringsAsThePageExpects) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a\\b", R"("a\\b")"},                         // reverse solidus doubled
      {"say \"hi\"", R"("say \"hi\"")"},             // quotation mark escaped
      {"a/b", R"("a/b")"},                           // solidus unchanged
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},             // the five short escapes
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},  // others lowercase \u00xx
      {"\x7f", "\"\x7f\""},                          // DEL is not a control below U+0020
      {"ação ✓ 😀", "\"ação ✓ 😀\""},                 // non-ASCII unchanged
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},  // invalid UTF-8 becomes U+FFFD, no throw
  };
  for (const auto& c : cases) {
    host::Ready ready;
    ready.monitors = {monitor(0, c.text, 0, 0, 1, 1, true)};
    const std::string page = host_msg_page_text(ready);
    EXPECT_NE(page.find("\"name\":" + c.written + ","), std::string::npos) << page;
    EXPECT_EQ(host_msg_page_text(host::End{c.text}), R"({"End":{"reason":)" + c.written + "}}");
  }
}

TEST(HostMsgPage, MonitorValueHasTheSevenMembersSorted) {
  const auto value = monitor_info_to_value(monitor(7, "X", -1, 2, 3, 4, false));
  EXPECT_EQ(page_json_text(value), R"({"h":4,"id":7,"name":"X","primary":false,"w":3,"x":-1,"y":2})");
}

}  // namespace
}  // namespace zr::protocol
