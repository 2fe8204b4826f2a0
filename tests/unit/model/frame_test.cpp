/*
 * Checks that to_text names each value of the frame's enumerations, walking every enumeration from
 * its first value up to the one passed as last.
 */
#include "model/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevolin {
namespace {

// Every value in enumeration order, so a value added or moved without its text shows up here.
TEST(FrameEnums, TextsInOrder) {
  auto texts = [](auto last) {
    std::vector<std::string> out;
    using E = decltype(last);
    // Casting each int from 0 up to last back to the enum relies on the values running from 0
    // without gaps and on last being the final value; a value added after last would go unchecked.
    for (int i = 0; i <= static_cast<int>(last); ++i) out.emplace_back(to_text(static_cast<E>(i)));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(texts(MemoryPressure::critical), (V{"normal", "warning", "critical"}));
  EXPECT_EQ(texts(ThermalState::critical), (V{"nominal", "fair", "serious", "critical"}));
  EXPECT_EQ(texts(GroupKind::system), (V{"app", "ai", "dev", "cli", "system"}));
  EXPECT_EQ(texts(SessionTool::unknown),
            (V{"claude-code", "claude-desktop", "codex", "cursor", "copilot", "gemini", "aider",
               "windsurf", "zed", "ollama", "lm-studio", "mcp-server", "dev-server", "unknown"}));
  EXPECT_EQ(texts(SessionState::working), (V{"ghost", "abandoned", "stale", "idle", "working"}));
  EXPECT_EQ(texts(ProcessKind::other), (V{"agent", "shell", "mcp-server", "dev-server",
                                          "language-server", "model-runner", "helper", "other"}));
  EXPECT_EQ(texts(InsightKind::low_accessory_battery),
            (V{"sustained-cpu", "memory-growth", "disk-burst", "network-burst", "memory-pressure",
               "swap-heavy", "low-disk", "hot", "idle-dev-server", "abandoned-session", "orphans",
               "duplicate-mcp", "battery-drain", "low-accessory-battery"}));
  EXPECT_EQ(texts(Severity::info), (V{"critical", "warning", "info"}));
}

}  // namespace
}  // namespace brevolin
