/*
 * Tests the history file's JSON form and its store. It covers exact serialisation of points and
 * usages, and a reader that accepts objects, positional arrays and null numbers but rejects the
 * whole history on any other fault. It also covers a store that saves through a temporary file and
 * keeps an unreadable file aside under its own name. Finally it checks that a restart within an
 * hour is folded into that hour's point. sample builds a Persisted that fills every record type,
 * and record_history feeds minutes into a HistoryStore whose open hour is saved with the closed
 * hours.
 */
#include "store/history_json.h"

#include <gtest/gtest.h>

#include "store/history_file.h"
#include "store/history_recording.h"
#include "store/unreadable_stores.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// The text of an empty Persisted: four empty lists and a zero disk_written_day pair.
constexpr const char* kSmallest =
    R"({"minutes":[],"hours":[],"usage_hours":[],"usage_days":[],"disk_written_day":[0,0.0]})";

// Builds one point with every top list but topDisk filled, plus a default point. It adds an hour
// bucket of two usages and a day with no groups, with kind and icon path set on only one usage.
Persisted sample() {
  Persisted p;
  SysPoint a;
  a.t = 60000;
  a.cpu = 0.1f;
  a.cpuMax = 100.0f;
  a.memUsed = 123;
  a.diskWrite = 2500000.0;
  a.netIn = 0.1;
  a.topCpu = {{"Safari", 33.3f}};
  // 1u << 31 is 2147483648, which lies beyond the int32 range, so the expected text shows that
  // value unchanged.
  a.topMem = {{"Mail \"x\"", 1u << 31}};
  a.topNet = {{"caf\xC3\xA9", 1.5}};
  a.seconds = 45.5;
  p.minutes = {a, SysPoint{}};
  p.hours = {a};
  Usage u;
  u.id = "app:safari";
  u.name = "Safari";
  u.kind = GroupKind::app;
  u.iconPath = "/x.png";
  u.cpuSecs = 1.25;
  u.peakMemory = 7;
  u.seconds = 30;
  u.ioUnmeasuredSecs = 12.5;
  Usage v;
  v.id = "sys";
  v.name = "System";
  p.usage_hours = {UsageBucket{3600000, {{u.id, u}, {v.id, v}}}};
  p.usage_days = {UsageBucket{0, {}}, UsageBucket{86400000, {{u.id, u}}}};
  p.disk_written_day = {86400000, 42.5};
  return p;
}

TEST(HistoryJson, SmallestFileAndExactForms) {
  EXPECT_EQ(serialize_persisted(Persisted{}), kSmallest);
  json::Writer w;
  serialize_sys_point(w, sample().minutes.front());
  // Keys come in a fixed order and floats always carry a decimal point. Each top entry is a name
  // and value pair, and the absent topDisk is null.
  EXPECT_EQ(
      w.str(),
      R"({"t":60000,"cpu":0.1,"cpuUser":0.0,"cpuSystem":0.0,"cpuMax":100.0,"memUsed":123,"memApp":0,)"
      R"("memWired":0,"memCompressed":0,"memCached":0,"pressure":0.0,"swap":0,"diskRead":0.0,)"
      R"("diskWrite":2500000.0,"netIn":0.1,"netOut":0.0,"gpu":0.0,"watts":0.0,"battery":0.0,"cpuTemp":0.0,)"
      R"("fan":0.0,"topCpu":["Safari",33.3],"topMem":["Mail \"x\"",2147483648],"topDisk":null,)"
      R"("topNet":["café",1.5],"seconds":45.5})");
  json::Writer u;
  serialize_usage(u, sample().usage_hours.front().groups.at("sys"));
  // An unset kind and icon path are written as null, and ioUnmeasuredSecs comes last.
  EXPECT_EQ(
      u.str(),
      R"({"id":"sys","name":"System","kind":null,"iconPath":null,"cpuSecs":0.0,"memByteSecs":0.0,)"
      R"("peakMemory":0,"diskRead":0.0,"diskWrite":0.0,"netIn":0.0,"netOut":0.0,"energyJ":0.0,"seconds":0.0,)"
      R"("ioUnmeasuredSecs":0.0})");
}

// A usage written before the unmeasured seconds were kept loads with none, in either form; the
// field added since is the last, so an older program skips it.
TEST(HistoryJson, UsageFromBeforeTheUnmeasuredSecondsLoads) {
  // Wraps one usage under key a in an hour bucket at time 0, in a file with no disk_written_day.
  auto bucket = [](const std::string& usage) {
    return R"({"minutes":[],"hours":[],"usage_hours":[[0,{"a":)" + usage +
           R"(}]],"usage_days":[]})";
  };
  for (const std::string& usage :
       {std::string(R"({"id":"a","name":"A","cpuSecs":0,"memByteSecs":0,"peakMemory":0,)"
                    R"("diskRead":0,"diskWrite":0,"netIn":0,"netOut":0,"energyJ":0,"seconds":9})"),
        std::string(R"(["a","A",null,null,0,0,0,0,0,0,0,0,9])")}) {
    auto p = read_persisted_text(bucket(usage));
    ASSERT_TRUE(p) << usage;
    EXPECT_EQ(p->usage_hours.front().groups.at("a").seconds, 9.0);
    EXPECT_EQ(p->usage_hours.front().groups.at("a").ioUnmeasuredSecs, 0.0);
  }
  // A fourteenth element fills ioUnmeasuredSecs.
  auto p = read_persisted_text(bucket(R"(["a","A",null,null,0,0,0,0,0,0,0,0,9,9])"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->usage_hours.front().groups.at("a").ioUnmeasuredSecs, 9.0);
}

TEST(HistoryJson, RoundTripsEveryRecord) {
  Persisted p = sample();
  auto text = serialize_persisted(p);
  auto back = read_persisted_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
  // Serialising what was read gives the same text, so the reader keeps every value exactly.
  EXPECT_EQ(serialize_persisted(*back), text);
}

TEST(HistoryJson, TolerantWhereTheFormatAllows) {
  struct Case {
    std::string text;
    std::size_t minutes;
  };
  // Accepted forms: no disk pair, four positional lists with a point holding only t, a fifth list
  // element as the disk pair, a null number with an unknown key next to a short point array, and
  // whitespace around the text.
  for (
      const auto& c : std::initializer_list<Case>{
          {R"({"minutes":[],"hours":[],"usage_hours":[],"usage_days":[]})", 0},
          {R"([[{"t":5}],[],[],[]])", 1},
          {R"([[],[],[],[],[7,1]])", 0},
          {R"({"minutes":[{"t":5,"cpu":null,"extra":{"x":[1]}},[1,2.5]],"hours":[],"usage_hours":[],"usage_days":[]})",
           2},
          {" \n" + std::string(kSmallest) + "\r\n\t", 0}}) {
    auto p = read_persisted_text(c.text);
    ASSERT_TRUE(p) << c.text;
    EXPECT_EQ(p->minutes.size(), c.minutes);
  }
  auto p = read_persisted_text(
      R"({"minutes":[{"t":5,"diskRead":null,"topCpu":["a",null]}],"hours":[],"usage_hours":[],"usage_days":[],"disk_written_day":[3,null]})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->minutes[0].t, 5u);
  EXPECT_EQ(p->minutes[0].diskRead, 0.0);
  // A null number reads as zero, even inside a top pair.
  EXPECT_EQ(p->minutes[0].topCpu, (std::pair<std::string, float>{"a", 0.0f}));
  // An absent top list stays empty rather than becoming a zero pair.
  EXPECT_FALSE(p->minutes[0].topMem);
  // A point from before the seconds were kept: none, which a count reads as its whole period.
  EXPECT_EQ(p->minutes[0].seconds, 0.0);
  // A null inside the disk pair reads as zero too.
  EXPECT_EQ(p->disk_written_day, (std::pair<std::uint64_t, double>{3, 0.0}));
}

TEST(HistoryJson, AnyFaultEmptiesTheWholeHistory) {
  const std::string usage_ok =
      R"({"id":"a","name":"A","cpuSecs":0,"memByteSecs":0,"peakMemory":0,"diskRead":0,"diskWrite":0,"netIn":0,"netOut":0,"energyJ":0,"seconds":0})";
  // Builds a whole history from the given minutes and usage_hours lists.
  auto with = [](const std::string& minutes, const std::string& hours_buckets = "[]") {
    return R"({"minutes":)" + minutes + R"(,"hours":[],"usage_hours":)" + hours_buckets +
           R"(,"usage_days":[]})";
  };
  // Both usage forms, the object and the thirteen-element array with a kind, load inside a bucket.
  ASSERT_TRUE(read_persisted_text(with("[]", "[[0,{\"a\":" + usage_ok + "}]]")));
  ASSERT_TRUE(read_persisted_text(
      with("[]", "[[0,{\"a\":[\"a\",\"A\",\"dev\",null,0,0,0,0,0,0,0,0,0]}]]")));
  // Faults include missing usage_days, a repeated, negative or decimal time, and a decimal or
  // string number. Also rejected are top pairs of the wrong length or types, a point array longer
  // than a point, a usage that is short, has a trailing comma or repeats a key, and a
  // three-element bucket. A negative bucket time, an unknown kind, a twelve-element usage, a
  // faulty disk pair, a sixth top element, trailing text, leading bytes and a repeated top key
  // complete the list.
  for (
      const std::string& text : std::initializer_list<std::string>{
          R"({"minutes":[],"hours":[],"usage_hours":[]})",
          with(R"([{"t":1,"t":2}])"),
          with(R"([{"t":-1}])"),
          with(R"([{"t":1.0}])"),
          with(R"([{"memUsed":5.5}])"),
          with(R"([{"cpu":"1"}])"),
          with(R"([{"topCpu":["a"]}])"),
          with(R"([{"topCpu":["a",1,2]}])"),
          with(R"([{"topCpu":[1,1]}])"),
          with(R"([{"topMem":["a",1.5]}])"),
          with("[[" + std::string("0,") + std::string(25 * 2, ' ') +
               "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]"),
          with("[]", R"([[0,{"a":{"id":"a","name":"A"}}]])"),
          with("[]", "[[0,{\"a\":" + usage_ok.substr(0, usage_ok.size() - 12) + "}]]"),
          with("[]", "[[0,{\"a\":" + usage_ok + ",\"a\":" + usage_ok + "}]]"),
          with("[]", "[[0,{\"a\":" + usage_ok + "},1]]"),
          with("[]", "[[-1,{}]]"),
          with(
              "[]",
              R"([[0,{"a":{"id":"a","name":"A","kind":"App","cpuSecs":0,"memByteSecs":0,"peakMemory":0,"diskRead":0,"diskWrite":0,"netIn":0,"netOut":0,"energyJ":0,"seconds":0}}]])"),
          with("[]", "[[0,{\"a\":[\"a\",\"A\",null,null,0,0,0,0,0,0,0,0]}]]"),
          R"({"minutes":[],"hours":[],"usage_hours":[],"usage_days":[],"disk_written_day":[0]})",
          R"({"minutes":[],"hours":[],"usage_hours":[],"usage_days":[],"disk_written_day":[0.5,0]})",
          R"([[],[],[],[],[0,0],[]])",
          std::string(kSmallest) + "x",
          "\xEF\xBB\xBF" + std::string(kSmallest),
          R"({"minutes":[],"minutes":[],"hours":[],"usage_hours":[],"usage_days":[]})",
      }) {
    // No partial history comes back, only a refusal.
    EXPECT_FALSE(read_persisted_text(text)) << text;
  }
}

TEST(HistoryFile, SavesAtomicallyAndLoadsBack) {
  TempDir home;
  const std::string dir = home.path + "/support";
  HistoryStore store;
  Persisted p = sample();
  store.minutes = p.minutes;
  store.hours = p.hours;
  store.usage_hours = p.usage_hours;
  store.usage_days = p.usage_days;
  store.disk_written_day = p.disk_written_day;
  store.dirty = std::chrono::steady_clock::now();
  // The save writes the serialised history, clears dirty and leaves no temporary file.
  save_history(store, dir);
  EXPECT_FALSE(store.dirty);
  EXPECT_EQ(home.read("support/history.json"), serialize_persisted(p));
  EXPECT_FALSE(home.exists("support/history.json.tmp"));
  // A loaded store starts clean, with no recent points.
  HistoryStore back = load_history(dir);
  EXPECT_EQ(back.minutes, p.minutes);
  EXPECT_EQ(back.usage_days, p.usage_days);
  EXPECT_EQ(back.disk_written_day, p.disk_written_day);
  EXPECT_FALSE(back.dirty);
  EXPECT_TRUE(back.recent.empty());
}

TEST(HistoryFile, FailedWriteKeepsTheOldFileAndClearsDirty) {
  TempDir home;
  home.write("history.json", kSmallest);
  std::filesystem::create_directory(home.file("history.json.tmp"));  // the temporary name is taken
  HistoryStore store;
  store.minutes.push_back(SysPoint{});
  store.dirty = std::chrono::steady_clock::now();
  // The temporary name is a directory, so the write fails. dirty is cleared anyway, and the old
  // file is left as it was.
  save_history(store, home.path);
  EXPECT_FALSE(store.dirty);
  EXPECT_EQ(home.read("history.json"), kSmallest);
}

// Each run that finds the file unreadable keeps it at its first save, under a name of its own.
TEST(HistoryFile, UnreadableFileIsKeptAtTheNextSave) {
  TempDir home;
  const std::string damaged[] = {"{\"minutes\":[", "junk"};
  const std::string kept[] = {"history.json.bad", "history.json.bad.2"};
  for (int run = 0; run < 2; ++run) {
    home.write("history.json", damaged[run]);
    UnreadableStores unreadable;
    // Loading finds the file unreadable and returns an empty store, recording that state in
    // unreadable.
    HistoryStore store = load_history(home.path, &unreadable);
    EXPECT_TRUE(store.minutes.empty());
    EXPECT_EQ(home.read("history.json"), damaged[run]);  // loading writes nothing
    EXPECT_FALSE(home.exists(kept[run]));
    // At the save, the damaged text is kept under .bad, or under .bad.2 when .bad is taken, and
    // then a fresh history is written.
    save_history(store, home.path, &unreadable);
    EXPECT_EQ(home.read(kept[run]), damaged[run]);
    EXPECT_EQ(home.read("history.json"), kSmallest);
  }
  EXPECT_EQ(home.read("history.json.bad"), damaged[0]);
}

// Killed or quit at 20 past, started again at 40 past: the hour's point holds both runs, as the
// seven- and thirty-day charts show it, and a save in between already holds the hour so far.
TEST(HistoryFile, ARestartWithinTheHourTakesTheHourUpAgain) {
  TempDir home;
  constexpr std::uint64_t kHour = 3'600'000, kMin = 60'000;
  // An exact hour boundary, five hours into a day.
  const std::uint64_t hour = 20'000 * 24 * kHour + 5 * kHour;
  Group os;
  os.id = "system";
  os.name = "System";
  os.kind = GroupKind::system;
  // Records one point per minute for the given count, each covering 60 seconds, with a single
  // system group.
  auto run = [&](HistoryStore& store, std::uint64_t from, int minutes, double in_bps) {
    SystemStats s;
    s.network.inBps = in_bps;
    for (int k = 0; k < minutes; ++k) record_history(store, from + k * kMin, s, {os}, 60.0);
  };

  HistoryStore first;
  // Covers minutes 10 through 29 of the hour.
  run(first, hour + 10 * kMin, 20, 1000);
  save_history(first, home.path);
  HistoryStore second = load_history(home.path);
  // The saved open hour reloads as an hour point with netIn 1000, even though the hour has not
  // closed.
  ASSERT_EQ(second.hours.size(), 1u);
  EXPECT_EQ(second.hours.back().t, hour);
  EXPECT_DOUBLE_EQ(second.hours.back().netIn, 1000);

  run(second, hour + 40 * kMin, 10, 4000);
  run(second, hour + kHour + kMin, 1, 0);  // closes the hour
  ASSERT_EQ(second.hours.size(), 1u);
  const SysPoint& closed = second.hours.front();
  EXPECT_EQ(closed.t, hour);
  // Twenty plus ten sampled minutes of 60 seconds each, giving 1800 seconds.
  EXPECT_DOUBLE_EQ(closed.seconds, 30 * 60.0);
  // 1000 B/s for 20 minutes and 4000 B/s for 10: 2000 B/s over the 30 minutes sampled.
  EXPECT_DOUBLE_EQ(closed.netIn, 2000);
}

// A full month of closed hours and an hour under way: the file holds 720 hours, the newest.
TEST(HistoryFile, TheOpenHourIsOneOfTheHoursKept) {
  TempDir home;
  constexpr std::uint64_t kHour = 3'600'000;
  const std::uint64_t first = 20'000 * 24 * kHour;
  HistoryStore store;
  // Fills the store with kHoursCap closed hours, one after another.
  for (std::uint64_t k = 0; k < kHoursCap; ++k) {
    store.hours.emplace_back();
    store.hours.back().t = first + k * kHour;
  }
  // One minute into the hour after the last, which opens a new hour.
  record_history(store, first + kHoursCap * kHour + 60'000, SystemStats{}, {}, 2.0);
  ASSERT_TRUE(store.open_hour);
  save_history(store, home.path);
  const HistoryStore back = load_history(home.path);
  // The save keeps the newest kHoursCap hours, counting the open one, so the first closed hour is
  // dropped.
  ASSERT_EQ(back.hours.size(), kHoursCap);
  EXPECT_EQ(back.hours.front().t, first + kHour);
  EXPECT_EQ(back.hours.back().t, first + kHoursCap * kHour);
}

TEST(HistoryFile, LoadKeepsMoreThanTheCaps) {
  TempDir home;
  Persisted p;
  for (std::uint64_t k = 0; k < 2000; ++k) {
    p.minutes.emplace_back();
    p.minutes.back().t = k * 60000;
  }
  home.write("history.json", serialize_persisted(p));
  // Loading applies no cap, so all 2000 minutes come back.
  EXPECT_EQ(load_history(home.path).minutes.size(), 2000u);
}

}  // namespace
}  // namespace brevolin
