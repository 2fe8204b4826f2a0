// The audio commands against a real PulseAudio server of the test's own: two null sinks and a
// null source, and paplay playing a tone under an application id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/child_process.h"
#include "harness/program.h"
#include "harness/test_user.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kToneId = "org.example.Tone";

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds timeout = 15s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return ok();
}

// `env` is laid over this process's own environment.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& log) {
  std::filesystem::remove(log);
  return spawn_process(argv, {.env = environment_with(env), .output = log});
}

void end(pid_t& pid, int sig = SIGKILL) {
  stop_process(pid, sig);
  pid = -1;
}

// A PulseAudio server in a folder of its own, killed and started again at will.
struct PulseServer {
  std::string dir;
  pid_t pid = -1;
  explicit PulseServer(const std::string& root) : dir(root + "/pulse") {
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/server.pa")
        << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket()
        << "\nload-module module-null-sink sink_name=one "
           "sink_properties=device.description=Speakers"
           "\nload-module module-null-sink sink_name=two "
           "sink_properties=device.description=Headphones"
           "\nload-module module-null-source source_name=mic"
           // As on a desktop: an app's next stream starts at the volume its last one had.
           "\nload-module module-stream-restore restore_device=false\n";
    start();
  }
  ~PulseServer() { end(pid); }
  std::string socket() const { return dir + "/native"; }
  std::string address() const { return "unix:" + socket(); }
  void start() {
    ::unlink(socket().c_str());
    // The server keeps its folder only while it owns it; the test user gets it once it runs.
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec))
      ::lchown(it->path().c_str(), ::getuid(), ::getgid());
    ::lchown(dir.c_str(), ::getuid(), ::getgid());
    // No session bus: looking for one would cost the start seconds.
    pid = spawn(
        {"pulseaudio", "--daemonize=no", "-n", "-F", dir + "/server.pa", "--exit-idle-time=-1",
         "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"},
        {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir + "/rt",
         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir + "/no-bus", "DISPLAY="},
        dir + "/server.log");
    ASSERT_TRUE(eventually([&] { return !pactl({"info"}).empty(); }, 30s))
        << read_text(dir + "/server.log");
    // The program runs as the test user when the tests run as root: the socket must be its.
    give_to_test_user(dir);
  }
  void kill_it() { end(pid); }
  // pactl's JSON answer (empty when it failed).
  std::string pactl(const std::vector<std::string>& args) const {
    std::string cmd = "PULSE_SERVER=" + address() + " pactl -f json";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      if (pclose(p) != 0) out.clear();
    }
    return out;
  }
  json sink_inputs() const {
    const std::string text = pactl({"list", "sink-inputs"});
    return text.empty() ? json::array() : json::parse(text);
  }
  std::string default_sink() const {
    const std::string text = pactl({"info"});
    return text.empty() ? "" : json::parse(text)["default_sink_name"].get<std::string>();
  }
};

// The tone's stream: its index and its channels' volumes (empty while it is not there).
struct ToneStream {
  std::uint32_t index = 0;
  std::vector<std::uint32_t> volume;
  bool muted = false;
};
ToneStream tone_stream(const PulseServer& server) {
  for (const json& i : server.sink_inputs()) {
    if (i["properties"].value("application.id", "") != kToneId) continue;
    ToneStream t;
    t.index = i["index"];
    for (const auto& [channel, v] : i["volume"].items()) t.volume.push_back(v["value"]);
    t.muted = i["mute"];
    return t;
  }
  return {};
}
bool tone_at(const PulseServer& server, std::uint32_t volume) {
  const ToneStream t = tone_stream(server);
  return !t.volume.empty() &&
         std::all_of(t.volume.begin(), t.volume.end(), [&](auto v) { return v == volume; });
}

// A minute of a quiet tone, plenty for one test.
std::string write_tone(const std::string& dir) {
  const std::string path = dir + "/tone.wav";
  const std::uint32_t rate = 8000, samples = rate * 60, bytes = samples * 2;
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f << "RIFF";
  u32(36 + bytes);
  f << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  f << "data";
  u32(bytes);
  for (std::uint32_t i = 0; i < samples; ++i)
    u16(static_cast<std::uint16_t>(std::lround(2000 * std::sin(i * 0.3454))));
  return path;
}

struct Player {
  pid_t pid = -1;
  Player(const PulseServer& server, const std::string& tone) {
    pid = spawn(
        {"paplay", tone},
        {"PULSE_SERVER=" + server.address(), std::string("PULSE_PROP=application.id=") + kToneId},
        server.dir + "/paplay.log");
    EXPECT_TRUE(eventually([&] { return !tone_stream(server).volume.empty(); }))
        << read_text(server.dir + "/paplay.log");
  }
  ~Player() { end(pid); }
};

json report(Program& p) {
  InvokeResult r = p.invoke("audio");
  EXPECT_TRUE(r.ok) << r.body << p.output();
  return r.ok ? json::parse(r.value) : json();
}

const json* app_of(const json& report, const std::string& key) {
  for (const json& a : report["apps"])
    if (a["key"] == key) return &a;
  return nullptr;
}

// Waits for a report that lists the tone's app; `r` holds the last report read.
bool tone_listed(Program& p, json& r) {
  return eventually([&] {
    r = report(p);
    return app_of(r, kToneId) != nullptr;
  });
}

// Waits for a report that shows the tone's app controlled; `r` holds the last report read.
bool tone_controlled(Program& p, json& r) {
  return eventually([&] {
    r = report(p);
    const json* app = app_of(r, kToneId);
    return app && (*app)["controlled"] == true;
  });
}

std::string loudness(Program& p, double volume, bool muted) {
  InvokeResult r = p.invoke("set_app_loudness",
                            json{{"key", kToneId}, {"volume", volume}, {"muted", muted}}.dump());
  return r.ok ? r.value : "error: " + r.error;
}

// A crash: the program is killed, and what it kept on disk goes to the next start.
void kill_keeping_its_files(Program& p, ProgramOptions& next) {
  kill(p.pid(), SIGKILL);
  while (p.running()) std::this_thread::sleep_for(10ms);
  for (const char* name : {"app-loudness.json", "app-loudness-taps.json"})
    next.files[std::string(kSupportDir) + "/" + name] = read_text(p.support_dir() + "/" + name);
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brevolin-audio-XXXXXX";
    root = mkdtemp(tmpl);
    give_to_test_user(root);
    server = std::make_unique<PulseServer>(root);
    tone = write_tone(root);
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(root);
  }
  ProgramOptions options() const {
    ProgramOptions o;
    o.env["PULSE_SERVER"] = server->address();
    return o;
  }
  std::string root, tone;
  std::unique_ptr<PulseServer> server;
};

TEST_F(Audio, ReportLoudnessMuteAndRestore) {
  Player player(*server, tone);
  Program p(options());
  json r;
  ASSERT_TRUE(tone_listed(p, r)) << r.dump();
  EXPECT_EQ(r["mixer"], "ready");
  const json& app = *app_of(r, kToneId);
  EXPECT_EQ(app["name"], "paplay");
  EXPECT_EQ(app["playing"], true);
  EXPECT_EQ(app["volume"], 1.0);
  EXPECT_EQ(app["controlled"], false);
  ASSERT_EQ(r["outputs"].size(), 2u);  // the sinks, not their monitors
  EXPECT_EQ(r["outputs"][0]["name"], "Speakers");
  EXPECT_EQ(r["outputs"][0]["isDefault"], true);
  EXPECT_EQ(r["outputs"][0]["inUse"], true);
  EXPECT_EQ(r["outputs"][0]["transport"], "virtual");
  EXPECT_EQ(r["outputs"][1]["name"], "Headphones");
  ASSERT_EQ(r["inputs"].size(), 1u);
  EXPECT_NE(r["inputs"][0]["id"], r["outputs"][0]["id"]);

  // Half the loudness is a quarter of the amplitude: 63 % on the server's scale.
  EXPECT_EQ(loudness(p, 0.5, false), "\"ready\"");
  EXPECT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
  EXPECT_EQ((*app_of(report(p), kToneId))["controlled"], true);
  EXPECT_EQ(read_text(p.support_dir() + "/app-loudness.json"),
            "{\n  \"org.example.Tone\": {\n    \"volume\": 0.5,\n    \"muted\": false\n  }\n}");

  EXPECT_EQ(loudness(p, 0.5, true), "\"ready\"");
  EXPECT_TRUE(tone_stream(*server).muted);
  EXPECT_EQ(loudness(p, 1.0, false), "\"ready\"");
  ToneStream t = tone_stream(*server);
  EXPECT_FALSE(t.muted);
  EXPECT_TRUE(tone_at(*server, 65536));
  EXPECT_EQ(read_text(p.support_dir() + "/app-loudness.json"), "{}");

  // Quitting lets go of the tap; the setting stays for the next start.
  EXPECT_EQ(loudness(p, 0.2, false), "\"ready\"");
  EXPECT_TRUE(
      tone_at(*server, static_cast<std::uint32_t>(std::lround(std::cbrt(0.2 * 0.2) * 65536))));
  EXPECT_EQ(p.stop(), 0);
  EXPECT_TRUE(tone_at(*server, 65536));
}

// paplay without an application id: its stream names only its program, and each run is a new pid.
std::vector<std::uint32_t> nameless_volume(const PulseServer& server) {
  for (const json& i : server.sink_inputs()) {
    if (i["properties"].contains("application.id")) continue;
    if (i["properties"].value("application.name", "") != "paplay") continue;
    std::vector<std::uint32_t> v;
    for (const auto& [channel, c] : i["volume"].items()) v.push_back(c["value"]);
    return v;
  }
  return {};
}

TEST_F(Audio, ALevelSetForAProgramComesBackAtItsNextRun) {
  Program p(options());
  const std::string log = server->dir + "/nameless.log";
  pid_t first = spawn({"paplay", tone}, {"PULSE_SERVER=" + server->address()}, log);
  json r;
  ASSERT_TRUE(eventually([&] {
    r = report(p);
    return app_of(r, "name:paplay") != nullptr;
  })) << r.dump()
      << read_text(log);
  InvokeResult set = p.invoke(
      "set_app_loudness", json{{"key", "name:paplay"}, {"volume", 0.5}, {"muted", false}}.dump());
  ASSERT_TRUE(set.ok) << set.body;
  EXPECT_TRUE(eventually([&] {
    return nameless_volume(*server) == std::vector<std::uint32_t>{41285};
  })) << server->sink_inputs().dump();
  end(first);
  ASSERT_TRUE(eventually([&] { return nameless_volume(*server).empty(); }));

  pid_t second = spawn({"paplay", tone}, {"PULSE_SERVER=" + server->address()}, log);
  EXPECT_TRUE(eventually([&] {
    return nameless_volume(*server) == std::vector<std::uint32_t>{41285};
  })) << server->sink_inputs().dump()
      << read_text(log);
  end(second);
}

TEST_F(Audio, DevicesAndALostServer) {
  Program p(options());
  json r = report(p);
  ASSERT_EQ(r["outputs"].size(), 2u) << r.dump();
  const json headphones = r["outputs"][1];
  InvokeResult set = p.invoke("set_audio_device", json{{"id", headphones["id"]},
                                                       {"output", true},
                                                       {"default", true},
                                                       {"volume", 0.5},
                                                       {"muted", nullptr}}
                                                      .dump());
  EXPECT_TRUE(set.ok) << set.body;
  EXPECT_EQ(server->default_sink(), "two");
  r = report(p);
  EXPECT_EQ(r["outputs"][0]["name"], "Headphones");
  EXPECT_EQ(r["outputs"][0]["volume"], 0.5);
  InvokeResult wrong = p.invoke(
      "set_audio_device", R"({"id":4000,"output":true,"default":true,"volume":null,"muted":null})");
  EXPECT_EQ(wrong.error, "That device didn't accept the change");

  server->kill_it();
  r = report(p);
  EXPECT_EQ(r["mixer"], "unsupported");
  EXPECT_TRUE(r["outputs"].empty());
  EXPECT_EQ(loudness(p, 0.5, false), "\"unsupported\"");
  server->start();
  ASSERT_TRUE(eventually([&] { return report(p)["mixer"] == "ready"; }));
  // The setting made while the server was away applies to the next player.
  Player player(*server, tone);
  EXPECT_TRUE(eventually([&] { return tone_at(*server, 41285); })) << server->sink_inputs().dump();
}

// A run that ended without letting go: the next start puts the volume back.
TEST_F(Audio, CrashLeavesNoAppTurnedDown) {
  Player player(*server, tone);
  const ToneStream t = tone_stream(*server);
  ASSERT_EQ(std::system(("PULSE_SERVER=" + server->address() + " pactl set-sink-input-volume " +
                         std::to_string(t.index) + " 41285")
                            .c_str()),
            0);
  const json info = json::parse(server->pactl({"info"}));
  const std::string cookie = info["cookie"];
  const std::uint32_t value = std::stoul(cookie.substr(0, 4), nullptr, 16) << 16 |
                              std::stoul(cookie.substr(5), nullptr, 16);
  ProgramOptions o = options();
  const std::string v = "[" + std::string(t.volume.size() == 2 ? "65536,65536" : "65536") + "]";
  const std::string a = "[" + std::string(t.volume.size() == 2 ? "41285,41285" : "41285") + "]";
  o.files[std::string(kSupportDir) + "/app-loudness-taps.json"] =
      "{\"cookie\":" + std::to_string(value) + ",\"taps\":{\"" + kToneId +
      "\":[{\"stream\":" + std::to_string(t.index) + ",\"original\":" + v +
      ",\"originalMuted\":false,\"applied\":" + a + ",\"appliedMuted\":false}]}}";
  Program p(o);
  EXPECT_TRUE(eventually([&] { return tone_at(*server, 65536); })) << server->sink_inputs().dump();
}

// A real crash: the next run takes up what the killed one remembered, so the app is neither
// turned down twice nor left turned down when that run quits.
TEST_F(Audio, KilledRunIsPutRightByTheNext) {
  Player player(*server, tone);
  ProgramOptions o = options();
  {
    Program first(o);
    ASSERT_EQ(loudness(first, 0.5, false), "\"ready\"");
    ASSERT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
    kill_keeping_its_files(first, o);
  }
  EXPECT_TRUE(tone_at(*server, 41285));
  Program next(o);
  json r;
  ASSERT_TRUE(tone_controlled(next, r)) << r.dump();
  EXPECT_EQ((*app_of(r, kToneId))["volume"], 0.5);
  EXPECT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
  EXPECT_EQ(next.stop(), 0);
  EXPECT_TRUE(tone_at(*server, 65536)) << server->sink_inputs().dump();
}

// Muted, then killed: the next run mutes again from the stored level, unmuting there unmutes,
// and its quit leaves the stream at its own volume, unmuted.
TEST_F(Audio, MutedAppUnmutesAfterAKill) {
  Player player(*server, tone);
  ProgramOptions o = options();
  {
    Program first(o);
    ASSERT_EQ(loudness(first, 0.5, false), "\"ready\"");
    ASSERT_EQ(loudness(first, 0.5, true), "\"ready\"");
    ASSERT_TRUE(tone_stream(*server).muted) << server->sink_inputs().dump();
    kill_keeping_its_files(first, o);
  }
  Program next(o);
  json r;
  ASSERT_TRUE(tone_controlled(next, r)) << r.dump();
  EXPECT_TRUE(tone_stream(*server).muted);
  EXPECT_EQ(loudness(next, 0.5, false), "\"ready\"");
  EXPECT_FALSE(tone_stream(*server).muted) << server->sink_inputs().dump();
  EXPECT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
  EXPECT_EQ(next.stop(), 0);
  EXPECT_FALSE(tone_stream(*server).muted) << server->sink_inputs().dump();
  EXPECT_TRUE(tone_at(*server, 65536)) << server->sink_inputs().dump();
}

// The server gives an app's next stream the volume its last one ended with, also a volume we
// set: the next run neither turns that stream down twice nor leaves it turned down, and a
// setting removed while the app was silent gives the app's next stream its own volume back.
TEST_F(Audio, VolumeTheServerRememberedIsPutRight) {
  ProgramOptions o = options();
  {
    auto player = std::make_unique<Player>(*server, tone);
    Program first(o);
    ASSERT_EQ(loudness(first, 0.5, false), "\"ready\"");
    ASSERT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
    player.reset();
    ASSERT_TRUE(eventually([&] { return tone_stream(*server).volume.empty(); }));
    EXPECT_EQ(first.stop(), 0);
    for (const char* name : {"app-loudness.json", "app-loudness-taps.json"})
      o.files[std::string(kSupportDir) + "/" + name] = read_text(first.support_dir() + "/" + name);
  }
  Program next(o);
  {
    Player player(*server, tone);  // starts turned down: the server remembered it
    json r;
    ASSERT_TRUE(tone_controlled(next, r)) << r.dump();
    EXPECT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
  }
  ASSERT_TRUE(eventually([&] { return tone_stream(*server).volume.empty(); }));
  EXPECT_EQ(loudness(next, 1.0, false), "\"ready\"");  // while the app is silent
  Player player(*server, tone);
  EXPECT_TRUE(eventually([&] { return tone_at(*server, 65536); })) << server->sink_inputs().dump();
}

// A slider dragged while the page asks for the report: every report read in the meantime is
// older than the change that follows it, and must not be taken for someone else's volume.
TEST_F(Audio, QuickChangesBesideReportsEndAtTheLastLevel) {
  Player player(*server, tone);
  Program p(options());
  json r;
  ASSERT_TRUE(tone_listed(p, r)) << r.dump();
  std::atomic<bool> dragging = true;
  std::vector<std::future<void>> readers;
  for (int i = 0; i < 3; ++i)
    readers.push_back(std::async(std::launch::async, [&] {
      while (dragging) (void)p.invoke("audio");
    }));
  for (int step = 100; step >= 50; step -= 2) (void)loudness(p, step / 100.0, false);
  dragging = false;
  for (auto& reader : readers) reader.get();
  (void)report(p);
  EXPECT_TRUE(tone_at(*server, 41285)) << server->sink_inputs().dump();
}

// A server that stops answering holds device changes for their wait, but never the main
// thread: a main-thread command sent after such a change is answered before it.
TEST_F(Audio, StalledServerHoldsNoMainThread) {
  Program p(options());
  const json r = report(p);
  ASSERT_EQ(r["outputs"].size(), 2u) << r.dump();
  kill(server->pid, SIGSTOP);
  std::atomic<bool> change_answered = false;
  auto change = std::async(std::launch::async, [&] {
    InvokeResult res = p.invoke("set_audio_device", json{{"id", r["outputs"][1]["id"]},
                                                         {"output", true},
                                                         {"default", true},
                                                         {"volume", nullptr},
                                                         {"muted", nullptr}}
                                                        .dump());
    change_answered = true;
    return res;
  });
  std::this_thread::sleep_for(200ms);  // lets the change reach the program first
  EXPECT_TRUE(p.invoke("frame").status == 200);
  EXPECT_FALSE(change_answered.load());
  kill(server->pid, SIGCONT);
  EXPECT_EQ(change.get().status, 200);
}

}  // namespace
}  // namespace brevolin::testing
