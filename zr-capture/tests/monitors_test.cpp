#include "zr/capture/monitors.hpp"

#include <gtest/gtest.h>

namespace zr::capture {
namespace {

TEST(MonitorsFromOutputs, MapsAttachedOutputsInOrder) {
  struct Case {
    const char* what;
    std::vector<OutputDesc> outputs;
    std::vector<MonitorInfo> expected;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"two outputs, ids in order",
       {{"DP-1", 0, 0, 1920, 1080, true}, {"HDMI-1", 1920, 0, 4480, 1440, true}},
       {{0, "DP-1", 0, 0, 1920, 1080, true}, {1, "HDMI-1", 1920, 0, 2560, 1440, false}}},
      {"a detached output takes no id",
       {{"A", 0, 0, 800, 600, true}, {"B", 800, 0, 1600, 600, false}, {"C", 1600, 0, 2400, 600, true}},
       {{0, "A", 0, 0, 800, 600, true}, {1, "C", 1600, 0, 800, 600, false}}},
      {"left of the origin is not primary",
       {{"L", -1920, 0, 0, 1080, true}, {"R", 0, 0, 1920, 1080, true}},
       {{0, "L", -1920, 0, 1920, 1080, false}, {1, "R", 0, 0, 1920, 1080, true}}},
      {"none at the origin: no primary",
       {{"A", 10, 0, 810, 600, true}, {"B", 0, 5, 800, 605, true}},
       {{0, "A", 10, 0, 800, 600, false}, {1, "B", 0, 5, 800, 600, false}}},
      {"inverted edges give zero size", {{"X", 100, 100, 50, 40, true}}, {{0, "X", 100, 100, 0, 0, false}}},
      {"extreme edges do not overflow",
       {{"W", INT32_MIN, 0, INT32_MAX, 1, true}},
       {{0, "W", INT32_MIN, 0, 0xFFFFFFFFu, 1, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monitors_from_outputs(c.outputs), c.expected) << c.what;
  }
}

TEST(MonitorName, BecomesValidUtf8) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"DP-1", "DP-1"},
      {std::string("DISPLAY1\0\0\0", 11), "DISPLAY1"},
      {std::string("A\0B\0", 4), std::string("A\0B", 3)},  // only trailing NULs go
      {"Monitor \xC3\xA9", "Monitor \xC3\xA9"},
      {"bad \xFF end", "bad \xEF\xBF\xBD end"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"emoji \xF0\x9F\x96\xA5", "emoji \xF0\x9F\x96\xA5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monitor_name_from_bytes(c.raw), c.expected) << c.raw;
  }
}

TEST(MonitorsFromOutputs, NamesAreCleaned) {
  const std::vector<OutputDesc> outputs = {{std::string("VGA\xFF\0", 5), 0, 0, 10, 10, true}};
  EXPECT_EQ(monitors_from_outputs(outputs).at(0).name, "VGA\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zr::capture
