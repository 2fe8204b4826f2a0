/*
 * Checks the frame serializer against exact JSON text. Every key is written in a fixed order, even
 * when empty, and absent optionals and non-finite numbers become null. Float fields print at float
 * width and text is escaped, with invalid UTF-8 repaired. write_one runs a single part's writer
 * alone, so each shape can be checked apart from the whole frame. full_frame fills every field
 * with a distinct value, so a dropped, swapped or reordered key changes the golden text.
 */
#include "sampler/frame_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace brevolin {
namespace {

// Placed in arrays and pairs to show that a non-finite element becomes null without nulling its
// container.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// F is a writer such as write_sensor_summary. The function writes v into a new writer and returns
// the text it took.
template <typename T, typename F>
std::string write_one(F write, const T& v) {
  json::Writer w;
  write(w, v);
  return w.take();
}

// Memory sizes are distinct powers of two and many counts differ, so writing one field under
// another's key would show in the golden string.
Frame full_frame() {
  Frame f;
  f.t = 1765700000123;
  auto& s = f.system;
  // perCore {0.1, 100.0, NaN} must come out as [0.1,100.0,null], and the NaN load as null in the
  // same way.
  s.cpu = {12.5f, 3.25f, 15.75f, {0.1f, 100.0f, kNaN}, {1.5, 2.0, std::nan("")}};
  s.memory = {17179869184, 8589934592, 4294967296, 2147483648, 1073741824,
              536870912,   268435456,  1048576,    2097152,    MemoryPressure::warning,
              42.0f};
  s.disk = {500000000000, 250000000000, 1024.5, 0.0, 123, 456};
  s.network = {10.25, 0.1, 789, 1011};
  s.gpu = GpuStats{"Radeon", 33.3f, 1073741824};
  // minutesToEmpty is nullopt and must be written as null, while minutesToFull 45 is written as a
  // number; the negative watts check the sign.
  s.power = PowerStats{80.0f, true, true, -7.5f, 312, 91.2f, 30.5f, std::nullopt, 45};
  s.thermal = ThermalState::serious;
  s.uptimeSecs = 86400;
  s.appsWatts = 4.0f;
  s.processCount = 412;
  s.approximateCount = 3;
  SensorSummary sensors;
  sensors.cpu = 55.5f;
  sensors.battery = 31.0f;
  // The hottest sensor is a name and degrees pair, written as the two-element array ["Performance
  // cores",61.25].
  sensors.hottest = std::make_pair(std::string("Performance cores"), 61.25f);
  sensors.fans = {{0, 1200.0f, 1000.0f, 5000.0f}};
  sensors.sensorCount = 7;
  s.sensors = sensors;

  Group g;
  g.id = "app:firefox";
  g.kind = GroupKind::app;
  g.name = "Firefox";
  g.subtitle = "12 processes";
  g.iconPath = "/usr/share/icons/firefox.png";
  g.cpu = 150.5f;
  g.memory = 2000000000;
  g.energyW = 1.25f;
  g.diskReadBps = 0.5;
  g.diskWriteBps = 2048.0;
  // 1e16 and 1.5e-7 must keep exponent form ("1e16", "1.5e-7") rather than long fixed-point
  // digits.
  g.netInBps = 1e16;
  g.netOutBps = 1.5e-7;
  g.processCount = 12;
  g.ports = {{8080, 2}};
  g.approximate = false;
  g.ageSecs = 3600;
  g.canQuit = true;
  g.ioUnmeasured = 3;
  f.groups = {g};

  ProcessInfo p;
  p.pid = 4242;
  p.ppid = 1;
  p.startTime = 1765690000;
  p.name = "node";
  // The embedded quotes must be escaped as \" in the output.
  p.command = "node server.js \"quoted\"";
  p.memoryBytes = 104857600;
  p.cpuPercent = 0.5f;
  p.kind = ProcessKind::mcp_server;
  p.orphaned = true;
  // An empty list is still written as [] instead of being left out.
  p.ports = {};
  p.ours = true;
  p.approximate = false;

  Session se;
  se.id = "claude-code:abc";
  se.tool = SessionTool::claude_code;
  se.name = "brevolin";
  se.projectPath = "/home/u/brevolin";
  se.project = "brevolin";
  se.gitBranch = "main";
  se.pid = 4242;
  se.startTime = 1765690000;
  se.startedAt = 1765690000000;
  se.lastActive = 1765699999000;
  se.state = SessionState::working;
  se.memoryBytes = 104857600;
  se.cpuPercent = 0.5f;
  se.processes = {p};
  // Positional: tokens 10, 20, 30, 40, then usd, turns, toolCalls, models, incompletePricing,
  // usd24h and toolCalls24h, in the same order as the golden keys.
  se.cost = SessionCost{10, 20, 30, 40, 1.23, 5, 6, {"claude-opus-4"}, true, 0.0, 2};
  se.ports = {{3000, 0}};
  se.verdict = "Working now.";
  f.sessions = {se};
  // The same process sits both in the session and in orphans; both places must serialize it
  // identically.
  f.orphans = {p};

  Insight in;
  in.id = "sustained-cpu:app:firefox";
  in.kind = InsightKind::sustained_cpu;
  in.severity = Severity::warning;
  in.title = "Firefox is busy";
  in.detail = "150% for 10 minutes";
  in.advice = "Quit it.";
  in.groupId = "app:firefox";
  in.action = InsightAction{"quit-group", "Quit Firefox", "app:firefox", 2000000000};
  // Evidence [0.1, NaN, 2.0] is expected as [0.1,null,2.0].
  in.evidence = {0.1f, kNaN, 2.0f};
  in.firstSeen = 1765700000000;
  f.insights = {in};

  f.verdict = {"watch", "Firefox is busy", "150% for 10 minutes", 0, 0};
  f.warnings = {"Couldn't read ~/.claude/sessions/x.json"};
  f.intervalSecs = 2.0f;
  f.sampleSecs = 2.5;
  return f;
}

// Fields this frame never set, such as a group's tool and projectPath, a session's entrypoint and
// an insight's iconPath, still appear as null.
TEST(FrameJson, FullFrameGolden) {
  const std::string want =
      R"({"t":1765700000123,"system":{)"
      R"("cpu":{"user":12.5,"system":3.25,"total":15.75,"perCore":[0.1,100.0,null],"load":[1.5,2.0,null]},)"
      R"("memory":{"total":17179869184,"used":8589934592,"app":4294967296,"wired":2147483648,)"
      R"("compressed":1073741824,"cached":536870912,"free":268435456,"swapUsed":1048576,)"
      R"("swapTotal":2097152,"pressure":"warning","pressurePct":42.0},)"
      R"("disk":{"total":500000000000,"free":250000000000,"readBps":1024.5,"writeBps":0.0,)"
      R"("readTotal":123,"writeTotal":456},)"
      R"("network":{"inBps":10.25,"outBps":0.1,"inTotal":789,"outTotal":1011},)"
      R"("gpu":{"name":"Radeon","utilization":33.3,"memoryUsed":1073741824},)"
      R"("power":{"level":80.0,"charging":true,"pluggedIn":true,"watts":-7.5,"cycleCount":312,)"
      R"("health":91.2,"temperatureC":30.5,"minutesToEmpty":null,"minutesToFull":45},)"
      R"("thermal":"serious","uptimeSecs":86400,"appsWatts":4.0,"processCount":412,)"
      R"("approximateCount":3,)"
      R"("sensors":{"cpu":55.5,"gpu":null,"soc":null,"ssd":null,"battery":31.0,)"
      R"("hottest":["Performance cores",61.25],"fans":[{"index":0,"rpm":1200.0,"min":1000.0,)"
      R"("max":5000.0}],"sensorCount":7}},)"
      R"("groups":[{"id":"app:firefox","kind":"app","name":"Firefox","subtitle":"12 processes",)"
      R"("iconPath":"/usr/share/icons/firefox.png","tool":null,"projectPath":null,"cpu":150.5,)"
      R"("memory":2000000000,"energyW":1.25,"diskReadBps":0.5,"diskWriteBps":2048.0,)"
      R"("netInBps":1e16,"netOutBps":1.5e-7,"processCount":12,)"
      R"("ports":[{"port":8080,"connections":2}],"approximate":false,"ageSecs":3600,)"
      R"("canQuit":true,"ioUnmeasured":3}],)"
      R"("sessions":[{"id":"claude-code:abc","tool":"claude-code","name":"brevolin",)"
      R"("projectPath":"/home/u/brevolin","project":"brevolin","gitBranch":"main","pid":4242,)"
      R"("startTime":1765690000,"startedAt":1765690000000,"lastActive":1765699999000,)"
      R"("state":"working","memoryBytes":104857600,"cpuPercent":0.5,)"
      R"("processes":[{"pid":4242,"ppid":1,"startTime":1765690000,"name":"node",)"
      R"("command":"node server.js \"quoted\"","memoryBytes":104857600,"cpuPercent":0.5,)"
      R"("kind":"mcp-server","orphaned":true,"ports":[],"ours":true,"approximate":false}],)"
      R"("cost":{"inputTokens":10,"outputTokens":20,"cacheReadTokens":30,"cacheWriteTokens":40,)"
      R"("usd":1.23,"turns":5,"toolCalls":6,"models":["claude-opus-4"],"incompletePricing":true,)"
      R"("usd24h":0.0,"toolCalls24h":2},"entrypoint":null,)"
      R"("ports":[{"port":3000,"connections":0}],"verdict":"Working now."}],)"
      R"("orphans":[{"pid":4242,"ppid":1,"startTime":1765690000,"name":"node",)"
      R"("command":"node server.js \"quoted\"","memoryBytes":104857600,"cpuPercent":0.5,)"
      R"("kind":"mcp-server","orphaned":true,"ports":[],"ours":true,"approximate":false}],)"
      R"("insights":[{"id":"sustained-cpu:app:firefox","kind":"sustained-cpu",)"
      R"("severity":"warning","title":"Firefox is busy","detail":"150% for 10 minutes",)"
      R"("advice":"Quit it.","groupId":"app:firefox","iconPath":null,)"
      R"("action":{"kind":"quit-group","label":"Quit Firefox","target":"app:firefox",)"
      R"("predictedBytes":2000000000},"evidence":[0.1,null,2.0],"firstSeen":1765700000000}],)"
      R"("verdict":{"level":"watch","headline":"Firefox is busy","detail":"150% for 10 minutes",)"
      R"("reclaimableBytes":0,"reclaimableCount":0},)"
      R"("warnings":["Couldn't read ~/.claude/sessions/x.json"],"intervalSecs":2.0,"sampleSecs":2.5})";
  EXPECT_EQ(serialize_frame(full_frame()), want);
}

// For a default Frame, gpu, power and sensors are null, and enums take their first names
// ("normal", "nominal", "good"). perCore is [] while load is three zeros, and float zeros keep
// ".0".
TEST(FrameJson, EmptyFrameKeepsEveryKey) {
  const std::string want =
      R"({"t":0,"system":{"cpu":{"user":0.0,"system":0.0,"total":0.0,"perCore":[],)"
      R"("load":[0.0,0.0,0.0]},"memory":{"total":0,"used":0,"app":0,"wired":0,"compressed":0,)"
      R"("cached":0,"free":0,"swapUsed":0,"swapTotal":0,"pressure":"normal","pressurePct":0.0},)"
      R"("disk":{"total":0,"free":0,"readBps":0.0,"writeBps":0.0,"readTotal":0,"writeTotal":0},)"
      R"("network":{"inBps":0.0,"outBps":0.0,"inTotal":0,"outTotal":0},"gpu":null,"power":null,)"
      R"("thermal":"nominal","uptimeSecs":0,"appsWatts":0.0,"processCount":0,)"
      R"("approximateCount":0,"sensors":null},"groups":[],"sessions":[],"orphans":[],)"
      R"("insights":[],"verdict":{"level":"good","headline":"","detail":"",)"
      R"("reclaimableBytes":0,"reclaimableCount":0},"warnings":[],"intervalSecs":0.0,"sampleSecs":0.0})";
  EXPECT_EQ(serialize_frame(Frame{}), want);
}

// The overload taking a buffer appends after what is already there, so a prefix such as "data:"
// survives.
TEST(FrameJson, AppendsToTheBuffer) {
  std::string out = "data:";
  serialize_frame(Frame{}, out);
  EXPECT_EQ(out.rfind("data:{\"t\":0,", 0), 0u);
  EXPECT_EQ(out.back(), '}');
}

// The shapes the page relies on when a probe has nothing to give.
TEST(FrameJson, AbsentValuesAreNull) {
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  Insight bare;
  bare.id = "hot";
  bare.kind = InsightKind::hot;
  bare.severity = Severity::critical;
  Session unknown;
  unknown.id = "x";
  unknown.state = SessionState::ghost;
  SensorSummary nan_hottest;
  // A non-finite degree inside the pair becomes null on its own, giving ["SSD",null] rather than a
  // null pair.
  nan_hottest.hottest = std::make_pair(std::string("SSD"), kNaN);
  Group plain;
  plain.id = "g";
  plain.name = "G";
  // Each writer runs on a default or nearly empty value, showing which fields become null and
  // which become zeros, "" or [].
  const Case cases[] = {
      {"machine without sensors", write_one(write_sensor_summary, SensorSummary{}),
       R"({"cpu":null,"gpu":null,"soc":null,"ssd":null,"battery":null,"hottest":null,"fans":[],"sensorCount":0})"},
      {"hottest degrees not finite", write_one(write_sensor_summary, nan_hottest),
       R"({"cpu":null,"gpu":null,"soc":null,"ssd":null,"battery":null,"hottest":["SSD",null],"fans":[],"sensorCount":0})"},
      {"group without optional texts", write_one(write_group, plain),
       R"({"id":"g","kind":"app","name":"G","subtitle":null,"iconPath":null,"tool":null,)"
       R"("projectPath":null,"cpu":0.0,"memory":0,"energyW":0.0,"diskReadBps":0.0,)"
       R"("diskWriteBps":0.0,"netInBps":0.0,"netOutBps":0.0,"processCount":0,"ports":[],)"
       R"("approximate":false,"ageSecs":0,"canQuit":false,"ioUnmeasured":0})"},
      {"insight without action or evidence", write_one(write_insight, bare),
       R"({"id":"hot","kind":"hot","severity":"critical","title":"","detail":"","advice":"",)"
       R"("groupId":null,"iconPath":null,"action":null,"evidence":[],"firstSeen":0})"},
      {"session without a known process", write_one(write_session, unknown),
       R"({"id":"x","tool":"unknown","name":"","projectPath":null,"project":null,)"
       R"("gitBranch":null,"pid":null,"startTime":null,"startedAt":null,"lastActive":null,)"
       R"("state":"ghost","memoryBytes":0,"cpuPercent":0.0,"processes":[],"cost":null,)"
       R"("entrypoint":null,"ports":[],"verdict":""})"},
      {"battery without estimates", write_one(write_power_stats, PowerStats{}),
       R"({"level":0.0,"charging":false,"pluggedIn":false,"watts":0.0,"cycleCount":0,)"
       R"("health":0.0,"temperatureC":null,"minutesToEmpty":null,"minutesToFull":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// f32 fields must be written from the float, not widened to double first; f64 fields keep all
// their digits; infinities are null like NaN.
TEST(FrameJson, FloatsAtTheFieldsWidth) {
  // Each case pairs an input for a float field with one for a double field, plus the text each
  // must produce.
  struct Case {
    float f32;
    double f64;
    const char* want_f32;
    const char* want_f64;
  };
  // 0.3f gives "0.3" because it is printed as a float. Widened to double first, it would gain
  // extra digits. 16777217 does not fit in a float and prints as 2^24 = 16777216, and 2^53+1
  // prints as 2^53 in a double. Infinity of either sign is written as null.
  const Case cases[] = {
      {0.1f, 0.1, "0.1", "0.1"},
      {0.3f, 0.30000000000000004, "0.3", "0.30000000000000004"},
      {100.0f, 100.0, "100.0", "100.0"},
      {16777217.0f, 9007199254740993.0, "16777216.0", "9007199254740992.0"},
      {std::numeric_limits<float>::infinity(), -std::numeric_limits<double>::infinity(), "null",
       "null"},
  };
  // The expected text includes the following comma, so "0.1" cannot match the start of a longer
  // number. total and readBps are never the last key of their objects.
  for (const auto& c : cases) {
    CpuStats cpu;
    cpu.total = c.f32;
    DiskStats disk;
    disk.readBps = c.f64;
    EXPECT_NE(write_one(write_cpu_stats, cpu).find(std::string("\"total\":") + c.want_f32 + ","),
              std::string::npos)
        << c.want_f32;
    EXPECT_NE(
        write_one(write_disk_stats, disk).find(std::string("\"readBps\":") + c.want_f64 + ","),
        std::string::npos)
        << c.want_f64;
  }
}

// Tab and newline become \t and \n, quote and backslash are escaped, and the lone 0xFF byte is
// replaced by U+FFFD (EF BF BD).
TEST(FrameJson, TextsEscapedAndRepaired) {
  Frame f;
  f.warnings = {"tab\there", "bad \xFF byte", "line\nbreak \"q\" \\"};
  const std::string json = serialize_frame(f);
  EXPECT_NE(json.find(R"("warnings":["tab\there","bad )"
                      "\xEF\xBF\xBD"
                      R"( byte","line\nbreak \"q\" \\"])"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace brevolin
