/*
 * Tests for `perform_action`, driven through a `Fake` that supplies every dependency as a lambda
 * over its own fields. Each test sets a plan or a refusal, the outcomes of signalling and
 * quitting, two memory readings, the live identities and the ports still listening. It then checks
 * the returned `ActionOutcome` together with what the `Fake` logged: grace periods, sleeps,
 * reopened paths and action records. The first memory read returns `before` and every later one
 * returns `after`, so the measured freed figure is their difference.
 */
#include "commands/actions/perform.h"

#include <gtest/gtest.h>

namespace brevolin::actions {
namespace {

// One mebibyte, 1,048,576 bytes, used for every memory size in the expectations.
constexpr std::uint64_t MB = 1ull << 20;

// Its fields are both the canned answers the lambdas return and the logs they append to. `deps()`
// captures `this`, so the `Fake` must outlive the `perform_action` call that uses them.
struct Fake {
  ActionPlan plan;
  std::optional<std::string> refusal;
  // Equal by default, so an outcome reports zero bytes freed unless a test lowers `after`.
  std::uint64_t before = 8000 * MB, after = 8000 * MB;
  std::vector<SignalOutcome> signal_result, quit_result;
  std::vector<ProcessIdentity> ids;
  std::set<std::uint16_t> still_listening;
  std::vector<Millis> graces, sleeps;
  std::vector<std::string> reopened;
  bool reopen_starts = true;
  std::vector<ActionRecord> records;
  int memory_reads = 0;

  PerformDeps deps() {
    PerformDeps d;
    d.plan = [this]() -> PlanResult {
      if (refusal) return *refusal;
      return plan;
    };
    // The first call returns `before` and each later call returns `after`. For example, 8000 MB
    // before and 7488 MB after measure 512 MB freed.
    d.used_memory = [this] { return memory_reads++ == 0 ? before : after; };
    d.identities = [this] { return ids; };
    d.signal_group = [this](const auto&, const auto&, Millis grace) {
      graces.push_back(grace);
      return signal_result;
    };
    d.quit_apps = [this](const auto&, const auto&) { return quit_result; };
    d.sleep = [this](Millis ms) { sleeps.push_back(ms); };
    d.listening_ports = [this] { return still_listening; };
    d.reopen = [this](const std::string& p) {
      reopened.push_back(p);
      return reopen_starts;
    };
    d.record = [this](ActionRecord r) { records.push_back(std::move(r)); };
    // A fixed clock, so each record's time compares exactly against 1234.
    d.now_ms = [] { return 1234u; };
    d.os_name = "Debian GNU/Linux";
    return d;
  }
  // `std::get` throws if the result is the refusal string, so this helper suits only plans that
  // are accepted.
  ActionOutcome run(const char* kind = "stop-port", const char* target = "3000") {
    auto r = perform_action(deps(), kind, target);
    return std::get<ActionOutcome>(r);
  }
};

// Every row shares start time 10, and each port gets 0 as its second field.
ProcessInfo row(std::uint32_t pid, std::vector<std::uint16_t> ports) {
  ProcessInfo p;
  p.pid = pid;
  p.startTime = 10;
  for (auto port : ports) p.ports.push_back({port, 0});
  return p;
}

TEST(Perform, SummariesFromTheExamples) {
  {
    Fake f;
    f.plan = {"Free port 3000?",
              "node on port 3000",
              "Stop",
              {{7, 10}},
              {row(7, {3000})},
              {},
              {},
              40 * MB,
              false};
    f.signal_result = {{7, SignalResult::terminated}};
    auto o = f.run();
    EXPECT_EQ(o.summary, "Stopped node on port 3000, now free.");
    EXPECT_EQ(o.freed_ports, (std::vector<std::uint16_t>{3000}));
    // A port stop here signals with an 8000 ms grace and waits once for 2500 ms before measuring.
    EXPECT_EQ(f.graces, (std::vector<Millis>{Millis(8000)}));
    EXPECT_EQ(f.sleeps, (std::vector<Millis>{Millis(2500)}));
    ASSERT_EQ(f.records.size(), 1u);
    // The record keeps the predicted 40 MB and a freed figure of 0, because `before` equals
    // `after`.
    EXPECT_EQ(f.records[0], (ActionRecord{1234, "stop-port", "3000", 40 * MB, 0, o.summary}));
  }
  {
    Fake f;
    f.plan.subject = "3 processes";
    f.plan.verb = "Clean up";
    f.plan.predicted_bytes = 30 * MB;
    EXPECT_EQ(f.run("clean-orphans", "orphans").summary, "Cleaned up 3 processes.");
  }
  {
    Fake f;
    f.plan.subject = "the Claude Code session in web";
    f.plan.verb = "Close";
    f.plan.predicted_bytes = 50 * MB;
    // One process stopped, so the action counts as done; the failed one is added to the summary as
    // a count.
    f.signal_result = {{1, SignalResult::terminated}, {2, SignalResult::failed}};
    EXPECT_EQ(f.run().summary,
              "Closed the Claude Code session in web. 1 process could not be stopped.");
  }
}

TEST(Perform, MeasuredFiguresAndPorts) {
  struct Case {
    std::uint64_t predicted;
    std::int64_t freed;
    const char* want;
  };
  // Three measured results against 1 GB predicted: memory that grew, a small partial return whose
  // text names `os_name`, and half the prediction reported plainly.
  for (auto [predicted, freed, want] : std::initializer_list<Case>{
           {1024 * MB, -200 * static_cast<std::int64_t>(MB),
            "Stopped web. It was holding 1.00 GB; other apps grew meanwhile, so the total barely "
            "moved."},
           {1024 * MB, 100 * static_cast<std::int64_t>(MB),
            "Stopped web. 100 MB back so far of 1.00 GB expected; the rest returns as Debian "
            "GNU/Linux settles."},
           {1024 * MB, 512 * static_cast<std::int64_t>(MB), "Stopped web. 512 MB back."}}) {
    Fake f;
    f.plan.subject = "web";
    f.plan.verb = "Stop";
    f.plan.predicted_bytes = predicted;
    // Signed arithmetic lets a negative `freed` raise `after` above `before`: 8000 MB + 200 MB
    // gives 8200 MB.
    f.after = static_cast<std::uint64_t>(static_cast<std::int64_t>(f.before) - freed);
    auto o = f.run();
    EXPECT_EQ(o.summary, want);
    EXPECT_EQ(o.freed_bytes, freed);
    EXPECT_EQ(f.records[0].freed_bytes, freed);
  }

  Fake f;
  f.plan.subject = "dev";
  f.plan.verb = "Stop";
  f.plan.processes = {row(1, {5173}), row(2, {3000}), row(3, {8080}), row(4, {9000})};
  f.signal_result = {{1, SignalResult::killed},
                     {2, SignalResult::already_gone},
                     {3, SignalResult::terminated},
                     {4, SignalResult::failed}};
  f.still_listening = {8080};  // a supervisor brought it back
  auto o = f.run();
  // Pid 2 was already gone and still frees 3000. Pid 3's 8080 is excluded because it is still
  // listening, and pid 4 failed, so 9000 stays held. The freed ports come out in ascending order.
  EXPECT_EQ(o.freed_ports, (std::vector<std::uint16_t>{3000, 5173}));
  EXPECT_EQ(o.summary, "Stopped dev, ports 3000, 5173 free. 1 process could not be stopped.");
  // `settledMs` reports the 2500 ms wait, and the results are written in hyphenated form such as
  // `already-gone`.
  EXPECT_EQ(
      action_outcome_json(o),
      R"({"outcomes":[{"pid":1,"result":"killed"},{"pid":2,"result":"already-gone"},)"
      R"({"pid":3,"result":"terminated"},{"pid":4,"result":"failed"}],"predictedBytes":0,)"
      R"("freedBytes":0,"settledMs":2500,"freedPorts":[3000,5173],"summary":"Stopped dev, ports 3000, 5173 free. 1 process could not be stopped."})");
}

TEST(Perform, AppsThatStayOpenAndRestarts) {
  {
    Fake f;
    f.plan = {"Restart Editor?",      "Editor", "Restart", {{5, 10}}, {row(5, {}), row(6, {})},
              "/apps/editor.desktop", {},       500 * MB,  true};
    // An app that stays open after being asked to quit gets no signal and no reopen. It still gets
    // one settle wait and one record.
    f.quit_result = {{5, SignalResult::still_running}};
    auto o = f.run("restart-group", "app:editor");
    EXPECT_EQ(
        o.summary,
        "Editor was asked to quit and is still open \u2014 it may be waiting for you to save.");
    EXPECT_TRUE(f.graces.empty()) << "nothing else of the group is signalled";
    EXPECT_TRUE(f.reopened.empty());
    EXPECT_EQ(f.sleeps.size(), 1u);
    EXPECT_EQ(f.records.size(), 1u);
  }
  {
    Fake f;
    f.plan = {"Restart Editor?",      "Editor", "Restart", {{5, 10}}, {row(5, {}), row(6, {})},
              "/apps/editor.desktop", {},       40 * MB,   true};
    // Identities carry a third field, the start ticks. Pid 6 is live with exactly its planned
    // identity, so it is treated as a survivor and signalled with a 3000 ms grace. That signal
    // failing does not change the restart summary.
    f.plan.process_ids = {{5, 10, 1005}, {6, 10, 1006}};
    f.quit_result = {{5, SignalResult::quit}};
    f.ids = {{6, 10, 1006}};  // a helper outlived the app
    f.signal_result = {{6, SignalResult::failed}};
    auto o = f.run("restart-group", "app:editor");
    EXPECT_EQ(f.graces, (std::vector<Millis>{Millis(3000)}));
    EXPECT_EQ(f.reopened, (std::vector<std::string>{"/apps/editor.desktop"}));
    EXPECT_EQ(o.summary, "Restarted Editor.");
  }
  {
    // The helper's pid went to a new process within the same second: not a survivor.
    Fake f;
    f.plan = {"Restart Editor?",
              "Editor",
              "Restart",
              {{5, 10, 1005}},
              {row(5, {}), row(6, {})},
              "/apps/editor.desktop",
              {},
              40 * MB,
              true,
              {{5, 10, 1005}, {6, 10, 1006}}};
    f.quit_result = {{5, SignalResult::quit}};
    // Only the ticks differ from the planned {6, 10, 1006}, which is enough to rule the process
    // out.
    f.ids = {{6, 10, 1007}};
    f.run("restart-group", "app:editor");
    EXPECT_TRUE(f.graces.empty()) << "nothing was signalled";
  }
  // Nothing to open again, or it would not start: the summary and the log say what was done.
  for (const bool has_entry : {false, true}) {
    Fake f;
    f.plan = {"Restart mytool?",
              "mytool",
              "Restart",
              {{7, 10}},
              {row(7, {})},
              has_entry ? std::optional<std::string>("/apps/mytool.desktop") : std::nullopt,
              {},
              40 * MB,
              has_entry};
    // Reopening fails either way. With an entry, the summary says the app quit but could not be
    // opened again; without one, it tells the user to start the tool themselves.
    f.reopen_starts = false;
    f.quit_result = {{7, SignalResult::quit}};
    f.signal_result = {{7, SignalResult::terminated}};
    auto o = f.run("restart-group", "cli:mytool");
    const std::string want =
        has_entry ? "Quit mytool. It could not be opened again."
                  : "Stopped mytool. Only apps can be opened again, so start it yourself.";
    EXPECT_EQ(o.summary, want);
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].summary, want);
  }
  {
    Fake f;
    // A refusal is returned unchanged as the string alternative, before any sleep or record
    // happens.
    f.refusal = "That app is no longer running";
    auto r = perform_action(f.deps(), "quit-group", "x");
    EXPECT_EQ(std::get<std::string>(r), "That app is no longer running");
    EXPECT_TRUE(f.records.empty());
    EXPECT_TRUE(f.sleeps.empty());
  }
}

// A stop the system refused for every process is a failure: told as one, never as done, and never
// a record the Pulse page counts as a fix (nor a restart that opens the app again).
TEST(Perform, ARefusedStopIsNoFix) {
  struct Case {
    const char* verb;
    std::vector<SignalOutcome> outcomes;
    // An empty string marks a case that must count as done and be recorded.
    const char* summary;  // empty: done, and recorded
  } cases[] = {
      {"Stop", {{7, SignalResult::failed}}, "Brevolin could not stop sleep."},
      {"Force Quit",
       {{7, SignalResult::failed}, {8, SignalResult::identity_mismatch}},
       "Brevolin could not force quit sleep."},
      {"Restart", {{7, SignalResult::failed}}, "Brevolin could not restart sleep."},
      {"Stop", {{7, SignalResult::terminated}, {8, SignalResult::failed}}, ""},
      {"Stop", {{7, SignalResult::already_gone}, {8, SignalResult::failed}}, ""},
  };
  for (const Case& c : cases) {
    // The verbs repeat across cases, so the trace labels each failure with both the verb and the
    // number of outcomes.
    SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.outcomes.size()));
    Fake f;
    f.plan.subject = "sleep";
    f.plan.verb = c.verb;
    f.plan.targets = {{7, 10}, {8, 10}};
    f.plan.reopen_path = "/apps/sleep.desktop";
    f.plan.predicted_bytes = 10 * MB;
    // Memory drops 5 MB anyway, which shows that a refused stop is not recorded even when the
    // measurement looks like a gain.
    f.after = f.before - 5 * MB;  // other programs let go of memory meanwhile
    f.signal_result = c.outcomes;
    const ActionOutcome o = f.run("stop-group", "exec:/usr/bin/sleep");
    // Tests the first character, which is non-zero only for the refusal cases.
    if (*c.summary) {
      EXPECT_EQ(o.summary, c.summary);
      EXPECT_TRUE(f.records.empty()) << "a refused stop was counted as a fix";
      EXPECT_TRUE(f.reopened.empty());
    } else {
      EXPECT_EQ(f.records.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace brevolin::actions
