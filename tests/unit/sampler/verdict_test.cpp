/*
 * Checks build_verdict, which turns insights, process groups, the CPU load and the program's own
 * group id into a level, headline, detail sentence, reclaimable byte total and count. Each test
 * calls build_verdict directly and compares the whole Verdict or one field of it.
 */
#include "sampler/verdict.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// 2^30 bytes: the expected texts show kGiB as "1.00 GB" and kGiB / 2 as "512 MB", so sizes are
// printed in binary units.
constexpr std::uint64_t kGiB = 1'073'741'824ULL;

// The title is also the id, and the detail is the title plus " detail", so the expected Verdict
// shows which finding was chosen; only a finding given bytes gets an action.
Insight finding(InsightKind kind, Severity severity, std::string title,
                std::optional<std::uint64_t> bytes = std::nullopt) {
  Insight in;
  in.id = title;
  in.kind = kind;
  in.severity = severity;
  in.title = title;
  in.detail = title + " detail";
  if (bytes) in.action = InsightAction{"x", "x", "x", *bytes};
  return in;
}

Group group(std::string id, GroupKind kind, std::string name, float cpu, std::uint64_t memory) {
  Group g;
  g.id = std::move(id);
  g.kind = kind;
  g.name = std::move(name);
  g.cpu = cpu;
  g.memory = memory;
  return g;
}

TEST(Verdict, TheFirstCriticalActsEvenAfterAWarning) {
  const std::vector<Insight> list{
      finding(InsightKind::orphans, Severity::warning, "orphans", 100),
      finding(InsightKind::low_disk, Severity::critical, "disk", 0),
      finding(InsightKind::hot, Severity::critical, "hot"),
      finding(InsightKind::idle_dev_server, Severity::info, "idle", 50),
      finding(InsightKind::abandoned_session, Severity::warning, "session")};
  // Level and headline come from the first critical finding, disk, though a warning comes first;
  // bytes sum every action, 100 + 0 + 50 = 150, and the count is 3: orphans, disk and idle.
  EXPECT_EQ(build_verdict(list, {}, 10, std::nullopt),
            (Verdict{"act", "disk", "disk detail", 150, 3}));
}

// "2 processes were left behind" above "Free … from 1 thing" counted twice: each process the
// orphans finding names is one thing to free.
TEST(Verdict, EveryProcessLeftBehindIsOneThing) {
  const std::vector<Insight> list{
      finding(InsightKind::orphans, Severity::warning, "orphans", 100),
      finding(InsightKind::idle_dev_server, Severity::info, "idle", 50)};
  // The fifth argument is the number of processes left behind: 4 orphans plus the idle finding
  // give 5, and 1 gives 2.
  EXPECT_EQ(build_verdict(list, {}, 10, std::nullopt, 4).reclaimableCount, 5u);
  EXPECT_EQ(build_verdict(list, {}, 10, std::nullopt, 1).reclaimableCount, 2u);
}

TEST(Verdict, AWarningWatches) {
  const std::vector<Insight> list{finding(InsightKind::hot, Severity::info, "fyi"),
                                  finding(InsightKind::orphans, Severity::warning, "orphans")};
  // An orphans finding without action counts and adds nothing.
  EXPECT_EQ(build_verdict(list, {}, 10, std::nullopt),
            (Verdict{"watch", "orphans", "orphans detail", 0, 1}));
}

TEST(Verdict, GoodHeadlinesByCpu) {
  struct Case {
    float cpu;
    const char* headline;
  } cases[] = {{70.0f, "Your computer is working hard, and coping"},
               {69.9f, "Your computer is busy but comfortable"},
               {35.0f, "Your computer is busy but comfortable"},
               {34.9f, "Your computer is running comfortably"}};
  // Lower bounds are inclusive: 70 already reads as working hard and 35 as busy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu);
    EXPECT_EQ(build_verdict({}, {}, c.cpu, std::nullopt).headline, c.headline);
  }
}

TEST(Verdict, GoodDetailSentences) {
  const std::optional<std::string> own = "own";
  const Group os = group("system", GroupKind::system, "Debian GNU/Linux", 3, kGiB / 2);
  const Group os_busy = group("system", GroupKind::system, "Debian GNU/Linux", 400, kGiB / 2);
  const Group os_big = group("system", GroupKind::system, "Debian GNU/Linux", 3, 9 * kGiB);
  // Has the own id passed below, so it is never named busiest even at 90, yet it can still be the
  // biggest.
  const Group us = group("own", GroupKind::cli, "Brevolin", 90, 4 * kGiB);
  const Group a = group("a", GroupKind::app, "A", 12, kGiB);
  const Group b = group("b", GroupKind::app, "B", 12, 2 * kGiB);
  const Group c = group("c", GroupKind::app, "C", 4.9f, 2 * kGiB);
  const std::vector<Insight> idle{finding(InsightKind::idle_dev_server, Severity::info, "i", kGiB)};
  struct Case {
    const char* name;
    std::vector<Group> groups;
    std::vector<Insight> insights;
    const char* detail;
  } cases[] = {
      {"busiest, later wins a tie, own group left out",
       {os, us, a, b},
       {},
       "B is the busiest app right now. Nothing needs you."},
      {"below 5 % names the biggest, own group included",
       {os, us, c},
       idle,
       "Brevolin holds the most memory, 4.00 GB. 1.00 GB could be freed safely."},
      {"the busiest wins over the biggest",
       {c, b},
       {},
       "B is the busiest app right now. Nothing needs you."},
      {"the OS's own processes busier than any app are named, not the busiest app",
       {os_busy, us, a, b},
       {},
       "Debian GNU/Linux itself is the busiest right now. Nothing needs you."},
      {"the OS's own processes holding more than any app are named",
       {os_big, us, c},
       idle,
       "Debian GNU/Linux itself holds the most memory, 9.00 GB. 1.00 GB could be freed safely."},
      {"only the system, quiet",
       {os},
       {},
       "Debian GNU/Linux itself holds the most memory, 512 MB. Nothing needs you."},
      {"only the system, busy",
       {os_busy},
       {},
       "Debian GNU/Linux itself is the busiest right now. Nothing needs you."},
      {"no groups", {}, idle, "1.00 GB could be freed safely."},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // CPU 0 keeps level and headline at good, so only the detail sentence differs between cases.
    const Verdict v = build_verdict(t.insights, t.groups, 0, own);
    EXPECT_EQ(v.level, "good");
    EXPECT_EQ(v.detail, t.detail);
  }
  // C and D hold the same 2 GiB and D comes later, so the later group also wins a memory tie, and
  // a dev group can be named.
  EXPECT_EQ(build_verdict({}, {c, group("d", GroupKind::dev, "D", 1, 2 * kGiB)}, 0, own).detail,
            "D holds the most memory, 2.00 GB. Nothing needs you.");
}

}  // namespace
}  // namespace brevolin
