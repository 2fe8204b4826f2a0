/*
 * Checks that the verdict, the history record, the heat finding and the memory-pressure finding
 * all pick the same group as using the most, and that using_the_most skips a group whose figure is
 * missing. Groups are built with equal CPU percent and GiB of memory, so one name answers for both
 * measures.
 */
#include "model/using_the_most.h"

#include <gtest/gtest.h>

#include "engine/insights/machine_rules.h"
#include "sampler/verdict.h"
#include "store/history_recording.h"

namespace brevolin {
namespace {

constexpr std::uint64_t kGiB = 1'073'741'824ULL;

// Each group uses as many GiB of memory as percent of a core, so one name is the answer for both.
Group group(std::string name, GroupKind kind, float use) {
  // The OS group takes the id "system" while others are keyed by name; a use of 30 gives 30% CPU
  // and 30 GiB, any fraction dropped before scaling.
  Group g;
  g.id = kind == GroupKind::system ? "system" : name;
  g.kind = kind;
  g.name = std::move(name);
  g.cpu = use;
  g.memory = static_cast<std::uint64_t>(use) * kGiB;
  return g;
}

struct Case {
  const char* what;
  std::vector<Group> groups;
  const char* named;
};

// The verdict, the history's tops and the heat and memory findings all name the same group.
TEST(UsingTheMost, EveryPlaceThatNamesTheTopNamesTheSameGroup) {
  const Group os = group("Debian GNU/Linux", GroupKind::system, 20);
  // Equal apps go to the later one in the list, the OS wins only with strictly more, and a tie
  // between an app and the OS goes to the app.
  const Case cases[] = {
      {"the later of equal apps",
       {os, group("Slack", GroupKind::app, 30), group("Mail", GroupKind::app, 6),
        group("Firefox", GroupKind::app, 30)},
       "Firefox"},
      {"the OS's own processes using more than any app",
       {group("Slack", GroupKind::app, 30), group("Debian GNU/Linux", GroupKind::system, 40)},
       "Debian GNU/Linux"},
      {"an app on a tie with the OS",
       {group("Debian GNU/Linux", GroupKind::system, 30), group("Slack", GroupKind::app, 30)},
       "Slack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.named;

    const Verdict v = build_verdict({}, c.groups, 10, std::nullopt);
    EXPECT_EQ(v.detail.substr(0, name.size() + 1), name + " ") << v.detail;

    HistoryStore store;
    record_history(store, 1'000, SystemStats{}, c.groups, 1.0);
    ASSERT_TRUE(store.recent.back().topCpu && store.recent.back().topMem);
    EXPECT_EQ(store.recent.back().topCpu->first, name);
    EXPECT_EQ(store.recent.back().topMem->first, name);

    const auto hot = hot_insight(ThermalState::serious, c.groups, std::nullopt, "Debian");
    ASSERT_TRUE(hot);
    // The heat finding names the OS group by its "system" id, not by its display name.
    EXPECT_EQ(hot->groupId, c.named == os.name ? std::string("system") : name);

    MemoryStats memory;
    memory.pressure = MemoryPressure::warning;
    memory.pressurePct = 71;
    const auto tight = memory_pressure_insight(memory, c.groups, {}, 0);
    ASSERT_TRUE(tight);
    const std::string holders = "Memory pressure is 71%. " + name + " (";
    EXPECT_EQ(tight->detail.substr(0, holders.size()), holders) << tight->detail;
  }
}

TEST(UsingTheMost, AGroupWithoutAFigureIsNoCandidate) {
  const std::vector<Group> groups{group("Debian GNU/Linux", GroupKind::system, 10),
                                  group("Slack", GroupKind::app, 30),
                                  group("Mail", GroupKind::app, 6)};
  auto without = [](std::string_view id) {
    return [id](const Group& g) -> std::optional<double> {
      if (g.id == id) return std::nullopt;
      return g.cpu;
    };
  };
  // Without the app at 30, the OS group at 10 beats the app at 6; an empty list gives nullptr.
  EXPECT_EQ(using_the_most(groups, without("Slack"))->name, "Debian GNU/Linux");
  EXPECT_EQ(using_the_most(groups, without("system"))->name, "Slack");
  EXPECT_EQ(using_the_most(std::vector<Group>{}, without("")), nullptr);
}

}  // namespace
}  // namespace brevolin
