/*
 * Golden-table tests for the per-group insight rules: sustained CPU, memory growth, disk and
 * network bursts, and idle dev servers. Each test builds groups and minute-by-minute series,
 * writes out the exact Insight each rule should return (or nullopt for no insight), and passes the
 * rule and its cases to run_table. run_table calls the rule with each case's group, series and
 * config and compares the result with the expected value. The helpers with and gib_evidence fill
 * in the expected insight's group-derived fields and its evidence, so each case lists only what
 * differs.
 */
#include "engine/insights/group_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "insight_test_support.h"

namespace brevolin {
namespace {

using Rule = std::function<std::optional<Insight>(const Group&, const GroupSeries&, const Config&)>;

// One table row. config defaults to default_config(), so only the cases that test a setting need
// to name one.
struct Case {
  const char* name;
  Group group;
  GroupSeries series;
  std::optional<Insight> want;
  Config config = default_config();
};

// SCOPED_TRACE tags any failure with the case's name. EXPECT_EQ rather than ASSERT lets every case
// run even after one fails.
void run_table(const Rule& rule, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rule(c.group, c.series, c.config), c.want);
  }
}

// An app group using 2 GiB. iconPath is set to the bundle path so that with() carries it into the
// expected insight, as the rules are expected to copy it.
Group foo_app(float cpu, bool can_quit = true) {
  Group g =
      make_group("/Applications/Foo.app", GroupKind::app, "Foo", 2 * kGiBBytes, cpu, can_quit);
  g.iconPath = "/Applications/Foo.app";
  return g;
}

// Copies the group's id and icon path into an expected insight and attaches the evidence and
// optional action the rule should report.
Insight with(Insight in, const Group& g, std::vector<float> evidence,
             std::optional<InsightAction> action) {
  in.groupId = g.id;
  in.iconPath = g.iconPath;
  in.evidence = std::move(evidence);
  in.action = std::move(action);
  return in;
}

// In "a busy app", ten minutes averaging 120% give the detail "120%" and cores "1.2" (120 / 100).
// An average of 250% becomes a warning. Averages below 100% (90 and 80) get the light advice
// instead. An average of 79.9 is labelled just below the threshold and gives nothing.
TEST(SustainedCpu, GoldenTable) {
  const Group busy = foo_app(150);
  const Group hog = foo_app(260);
  const Group stuck = foo_app(90, false);
  Group agent = foo_app(500);
  agent.kind = GroupKind::ai;
  // Fifteen points: the first five at 0, the last ten at 100. Averaging all fifteen would give
  // about 66.7. The expected 100% and ten evidence values show that only the newest ten count.
  GroupSeries late = cpu_series(15, 0);
  for (std::size_t i = 5; i < 15; ++i) late[i].cpu = 100;
  const InsightAction quit{"quit-group", "Quit Foo", "/Applications/Foo.app", 2 * kGiBBytes};
  const char* kHeavy =
      "Quitting it frees about {} cores. If it is doing real work \u2014 a build, an export \u2014 "
      "let it finish.";
  // Replaces the single "{}" placeholder (two characters long) with the core count text.
  auto heavy = [&](const char* cores) {
    std::string s = kHeavy;
    return s.replace(s.find("{}"), 2, cores);
  };
  const std::string light =
      "If you are not using it, quitting it gives the time back to everything else.";
  // A two-minute window lets a series of only two points qualify, and the detail then says "2
  // minutes".
  Config two_minutes = default_config();
  two_minutes.cpuHogMinutes = 2;
  // With a window of zero minutes, even 500% over ten points must yield nothing.
  Config zero = default_config();
  zero.cpuHogMinutes = 0;

  run_table(
      sustained_cpu_insight,
      {
          {"a busy app, info", busy, cpu_series(10, 120),
           with(expected("sustained-cpu:/Applications/Foo.app", InsightKind::sustained_cpu,
                         Severity::info, "Foo has been hogging the processor",
                         "120% of a core on average for 10 minutes, 150% right now.", heavy("1.2")),
                busy, std::vector<float>(10, 120), quit)},
          {"two cores or more is a warning", hog, cpu_series(12, 250),
           with(expected("sustained-cpu:/Applications/Foo.app", InsightKind::sustained_cpu,
                         Severity::warning, "Foo has been hogging the processor",
                         "250% of a core on average for 10 minutes, 260% right now.", heavy("2.5")),
                hog, std::vector<float>(10, 250), quit)},
          {"below one core, no action without canQuit", stuck, cpu_series(10, 90),
           with(expected("sustained-cpu:/Applications/Foo.app", InsightKind::sustained_cpu,
                         Severity::info, "Foo has been hogging the processor",
                         "90% of a core on average for 10 minutes, 90% right now.", light),
                stuck, std::vector<float>(10, 90), std::nullopt)},
          {"only the newest window counts", busy, late,
           with(expected("sustained-cpu:/Applications/Foo.app", InsightKind::sustained_cpu,
                         Severity::info, "Foo has been hogging the processor",
                         "100% of a core on average for 10 minutes, 150% right now.", heavy("1.0")),
                busy, std::vector<float>(10, 100), quit)},
          {"window from the settings", busy, cpu_series(2, 80),
           with(expected("sustained-cpu:/Applications/Foo.app", InsightKind::sustained_cpu,
                         Severity::info, "Foo has been hogging the processor",
                         "80% of a core on average for 2 minutes, 150% right now.", light),
                busy, std::vector<float>(2, 80), quit),
           two_minutes},
          {"quiet right now", foo_app(30), cpu_series(10, 150), std::nullopt},
          {"average just below the threshold", busy, cpu_series(10, 79.9f), std::nullopt},
          {"agents are never hogs", agent, cpu_series(10, 500), std::nullopt},
          {"too short a series", busy, cpu_series(9, 500), std::nullopt},
          {"a zero window never fires", busy, cpu_series(10, 500), std::nullopt, zero},
      });
}

// Only memory is set on each point, so the memory rule sees default values for every other field.
GroupSeries memory_series(const std::vector<std::uint64_t>& ys) {
  GroupSeries s;
  for (std::uint64_t y : ys) {
    GroupMinutePoint p;
    p.memory = y;
    s.push_back(p);
  }
  return s;
}

// Converts bytes to GiB through double before narrowing to float. For example, 3 * 1073741824
// becomes 3.0.
std::vector<float> gib_evidence(const std::vector<std::uint64_t>& ys) {
  std::vector<float> out;
  for (std::uint64_t y : ys)
    out.push_back(static_cast<float>(static_cast<double>(y) / 1073741824.0));
  return out;
}

TEST(MemoryGrowth, GoldenTable) {
  // 1 GiB climbing by 100 MiB a minute.
  std::vector<std::uint64_t> climb;
  // The mean of the first three points is 1 GiB + 100 MiB and the last is 1 GiB + 2900 MiB. Growth
  // is therefore 2800 MiB = 2,936,012,800 bytes, shown as "2.73 GB", and "now 3.83 GB". That
  // growth is also the restart action's byte count.
  for (std::uint64_t i = 0; i < 30; ++i) climb.push_back(kGiBBytes + i * 100 * kMiBBytes);
  // Exactly 3 GiB of growth over the mean of the first three points.
  std::vector<std::uint64_t> three(30, kGiBBytes);
  // The first three points stay at 1 GiB. The middle points step up but remain below 4 GiB (point
  // 28 is about 3.10e9 bytes), so growth is measured against the final 4 GiB.
  for (std::uint64_t i = 3; i < 29; ++i) three[i] = kGiBBytes + (i - 2) * 119'304'647ULL;
  three[29] = 4 * kGiBBytes;
  std::vector<std::uint64_t> almost = three;
  // One byte less growth than the 3 GiB case drops it to info. The detail still rounds to "3.00
  // GB", and the action frees 3 GiB − 1.
  almost[29] -= 1;
  std::vector<std::uint64_t> long_climb;
  // A 100-point climb of 50 MiB a minute. The first three of the newest 60 points have a mean of 1
  // GiB + 2050 MiB, and the last point is 1 GiB + 4950 MiB. Growth is 2900 MiB = 3,040,870,400
  // bytes ("2.83 GB"), and the current value is "5.83 GB".
  for (std::uint64_t i = 0; i < 100; ++i) long_climb.push_back(kGiBBytes + i * 50 * kMiBBytes);
  const std::vector<std::uint64_t> last60(long_climb.end() - 60, long_climb.end());

  const Group app = foo_app(0);
  // canQuit false: the expected insight gives the stop advice with no action.
  const Group app_locked = foo_app(0, false);
  // A CLI group using 5 GiB. Its quit action reports the whole 5 GiB, not the growth, and uses the
  // stop advice.
  Group tool = make_group("exec:/opt/bin/tool", GroupKind::cli, "tool", 5 * kGiBBytes);
  tool.iconPath = "/opt/bin/tool";
  const std::string restart =
      "Steady growth like this is usually a leak. Restarting it gives the memory back and "
      "reopens it.";
  const std::string stop =
      "Steady growth like this is usually a leak. Stopping it gives the memory back.";
  auto insight = [&](const Group& g, Severity sev, const char* detail, const std::string& advice,
                     const std::vector<std::uint64_t>& ys, std::optional<InsightAction> action) {
    return with(expected("memory-growth:" + g.id, InsightKind::memory_growth, sev,
                         g.name + "'s memory keeps climbing", detail, advice),
                g, gib_evidence(ys), std::move(action));
  };
  // Forty equal points: enough length, but no growth.
  std::vector<std::uint64_t> flat(40, 2 * kGiBBytes);
  // Only 29 points of the climb, one short of the 30 the other cases use.
  std::vector<std::uint64_t> short_climb(climb.begin(), climb.begin() + 29);
  std::vector<std::uint64_t> small = climb;
  for (auto& y : small) y /= 4;  // grows by 0.7 GiB only

  run_table(
      memory_growth_insight,
      {
          {"an app that may quit is restarted", app, memory_series(climb),
           insight(app, Severity::info, "Up 2.73 GB in 30 minutes, now 3.83 GB.", restart, climb,
                   InsightAction{"restart-group", "Restart Foo", app.id, 2'936'012'800ULL})},
          {"exactly 3 GiB is a warning", app, memory_series(three),
           insight(app, Severity::warning, "Up 3.00 GB in 30 minutes, now 4.00 GB.", restart, three,
                   InsightAction{"restart-group", "Restart Foo", app.id, 3 * kGiBBytes})},
          {"just below 3 GiB is info", app, memory_series(almost),
           insight(app, Severity::info, "Up 3.00 GB in 30 minutes, now 4.00 GB.", restart, almost,
                   InsightAction{"restart-group", "Restart Foo", app.id, 3 * kGiBBytes - 1})},
          {"a tool is stopped, freeing all its memory", tool, memory_series(climb),
           insight(tool, Severity::info, "Up 2.73 GB in 30 minutes, now 3.83 GB.", stop, climb,
                   InsightAction{"quit-group", "Stop tool", tool.id, 5 * kGiBBytes})},
          {"an app that may not quit has no action", app_locked, memory_series(climb),
           insight(app_locked, Severity::info, "Up 2.73 GB in 30 minutes, now 3.83 GB.", stop,
                   climb, std::nullopt)},
          {"the newest 60 points", app, memory_series(long_climb),
           insight(app, Severity::info, "Up 2.83 GB in 60 minutes, now 5.83 GB.", restart, last60,
                   InsightAction{"restart-group", "Restart Foo", app.id, 3'040'870'400ULL})},
          {"29 points are too few", app, memory_series(short_climb), std::nullopt},
          {"flat memory", app, memory_series(flat), std::nullopt},
          {"growth below the setting", app, memory_series(small), std::nullopt},
      });
}

// Every point carries the same disk_written and net_bytes values.
GroupSeries traffic_series(std::size_t n, double disk, double net) {
  GroupSeries s;
  for (std::size_t i = 0; i < n; ++i) {
    GroupMinutePoint p;
    p.disk_written = disk;
    p.net_bytes = net;
    s.push_back(p);
  }
  return s;
}

// Evidence is each minute's writes in GiB, with no action. Three minutes of 2 GiB give "6.00 GB".
// Twelve minutes of half a GiB sum only the newest ten to exactly 5 GiB and still fire. Ten
// minutes at 0.49 GiB (4.9 GiB in total) do not.
TEST(DiskBurst, GoldenTable) {
  const Group app = foo_app(0);
  const std::string advice =
      "Heavy writing slows everything else down and wears the SSD. Sync clients, caches and logs "
      "are the usual cause.";
  const double two = 2.0 * kGiBBytes, half = 0.5 * kGiBBytes;
  run_table(disk_burst_insight,
            {
                {"three heavy minutes", app, traffic_series(3, two, 0),
                 with(expected("disk-burst:" + app.id, InsightKind::disk_burst, Severity::info,
                               "Foo is flooding storage with writes",
                               "6.00 GB written in the last 3 minutes.", advice),
                      app, {2, 2, 2}, std::nullopt)},
                {"the newest ten minutes, at the threshold", app, traffic_series(12, half, 0),
                 with(expected("disk-burst:" + app.id, InsightKind::disk_burst, Severity::info,
                               "Foo is flooding storage with writes",
                               "5.00 GB written in the last 10 minutes.", advice),
                      app, std::vector<float>(10, 0.5f), std::nullopt)},
                {"two points are too few", app, traffic_series(2, 10 * two, 0), std::nullopt},
                {"below the threshold", app, traffic_series(10, 0.49 * kGiBBytes, 0), std::nullopt},
            });
}

// Only net_bytes counts: four minutes of 1 GiB give "4.00 GB", while 10 GiB a minute of disk
// writes gives nothing.
TEST(NetworkBurst, GoldenTable) {
  const Group app = foo_app(0);
  const double gib = static_cast<double>(kGiBBytes);
  run_table(network_burst_insight,
            {
                {"a big download", app, traffic_series(4, 0, gib),
                 with(expected("network-burst:" + app.id, InsightKind::network_burst,
                               Severity::info, "Foo is pulling a lot of data",
                               "4.00 GB sent and received in the last 4 minutes.",
                               "Worth knowing on a metered or shared connection."),
                      app, {1, 1, 1, 1}, std::nullopt)},
                {"disk writes do not count", app, traffic_series(4, 10 * gib, 0), std::nullopt},
                {"two points are too few", app, traffic_series(2, 0, 10 * gib), std::nullopt},
            });
}

TEST(IdleDevServer, GoldenTable) {
  Group server = make_group("dev-server:4242:1700000000", GroupKind::dev, "shop", 300 * kMiBBytes);
  server.tool = "dev-server";
  // Unlike with(), the idle helper copies no iconPath into the expected insight, so this path must
  // not reach it.
  server.iconPath = "/never/shown";
  // 9000 seconds is the "2 h 30 min" in the detail.
  server.ageSecs = 9'000;
  // Each entry is a port and its connection count. Ports with zero connections are listed in the
  // detail as ":3000 :5173".
  server.ports = {{3000, 0}, {5173, 0}};
  Group portless = server;
  portless.ports.clear();
  Group connected = server;
  connected.ports[1].connections = 1;
  Group young = server;
  // One second short of two hours, which the case below treats as younger than the setting.
  young.ageSecs = 7'199;
  Group orphan = server;
  orphan.tool = "orphan";
  GroupSeries spike = cpu_series(25, 0.5f);
  // A single minute at 2% breaks the run of 0.5% minutes, so the server is not quiet.
  spike[3].cpu = 2.0f;
  GroupSeries old_spike = cpu_series(70, 0.5f);
  // This spike sits at index 5 of 70, before the newest 60 minutes, so it is ignored and the
  // evidence has 60 points.
  old_spike[5].cpu = 50.0f;  // outside the newest 60

  // Builds the expected idle insight. Its stop action frees the group's 300 MiB, and its evidence
  // is n points of 0.5.
  auto idle = [&](const Group& g, const char* detail, const char* advice, std::size_t n) {
    Insight in = expected("idle-dev:" + g.id, InsightKind::idle_dev_server, Severity::info,
                          "The shop dev server has gone quiet", detail, advice);
    in.groupId = g.id;
    in.evidence = std::vector<float>(n, 0.5f);
    in.action = InsightAction{"stop-group", "Stop server", g.id, 300 * kMiBBytes};
    return in;
  };
  run_table(
      idle_dev_server_insight,
      {
          {"quiet with ports", server, cpu_series(25, 0.5f),
           idle(server,
                "Running for 2 h 30 min, quiet for the last 25 minutes, nothing connected to :3000 "
                ":5173.",
                "Stopping it frees 300 MB and the port.", 25)},
          {"quiet without ports", portless, cpu_series(25, 0.5f),
           idle(portless, "Running for 2 h 30 min, quiet for the last 25 minutes.",
                "Stopping it frees 300 MB.", 25)},
          {"a spike older than an hour is forgotten", server, old_spike,
           idle(server,
                "Running for 2 h 30 min, quiet for the last 60 minutes, nothing connected to :3000 "
                ":5173.",
                "Stopping it frees 300 MB and the port.", 60)},
          {"one connection keeps it", connected, cpu_series(25, 0.5f), std::nullopt},
          {"2 % is not quiet", server, spike, std::nullopt},
          {"younger than the setting", young, cpu_series(25, 0.5f), std::nullopt},
          {"19 minutes are too few", server, cpu_series(19, 0.5f), std::nullopt},
          {"only dev servers", orphan, cpu_series(25, 0.5f), std::nullopt},
      });
}

}  // namespace
}  // namespace brevolin
