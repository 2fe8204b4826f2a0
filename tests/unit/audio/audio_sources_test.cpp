/*
 * Checks how playing and recording streams become per-program sources, and how those become the
 * apps report. make_audio_identity turns what is known of a process (pid, control-group path,
 * program path, names) plus installed desktop entries into a key and a display name.
 * remember_identity caches identities by pid. list_audio_sources groups a snapshot's streams
 * through an identify callback, and build_audio_apps merges the sources with saved levels into the
 * sorted list that audio_report_json writes.
 */
#include "audio/audio_sources.h"
#include "audio/audio_report.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

// Every helper stream reports a volume; device is set only for recording streams that must point
// at a particular input.
ServerStream stream(std::uint32_t index, bool playback, std::int32_t pid,
                    std::uint32_t device = 0) {
  ServerStream s;
  s.index = index;
  s.playback = playback;
  s.pid = pid;
  s.device = device;
  s.has_volume = true;
  return s;
}

// The cases run from the strongest fact to the weakest. An app id in an app-...-pid.scope path
// that is found among the desktop entries wins over an id named in the facts. That id wins over a
// stream name, which wins over the pid, whose display name comes from the last part of the program
// path or else is "Process" and the pid.
TEST(AudioIdentity, KeyAndNameRules) {
  DesktopApps apps;
  apps.by_id["org.example.Player"] =
      DesktopApp{"/usr/share/applications/org.example.Player.desktop", "Player", {}, false};
  // The last field set on Helper's entry keeps it out of the app list, while its id and name still
  // form the identity.
  apps.by_id["org.example.Helper"] =
      DesktopApp{"/usr/share/applications/org.example.Helper.desktop", "Helper", {}, true};
  const std::string scope =
      "/user.slice/user-1000.slice/user@1000.service/app.slice/"
      "app-gnome-org.example.Player-4242.scope";
  const std::string helper =
      "/user.slice/user-1000.slice/user@1000.service/app.slice/"
      "app-gnome-org.example.Helper-1.scope";
  // When only the last fact is known, the key is built from it but the display name still falls
  // back to the pid form, as in the pacat case.
  struct Case {
    IdentityFacts facts;
    const char* key;
    const char* name;
    bool is_app;
  } cases[] = {
      {{5, scope, "/usr/bin/player", "org.other", "other"}, "org.example.Player", "Player", true},
      {{5, helper, std::nullopt, "", ""},
       "org.example.Helper",
       "Helper",
       false},  // not shown among the apps
      {{6, "/user.slice/x.scope", "/usr/bin/paplay", "org.example.Tone", "paplay"},
       "org.example.Tone",
       "paplay",
       false},
      // A stream that names its program keeps its level across runs under that name.
      {{9, std::nullopt, std::nullopt, "", "paplay", "pacat"}, "name:paplay", "paplay", false},
      {{11, std::nullopt, std::nullopt, "", "", "pacat"}, "name:pacat", "Process 11", false},
      {{10, std::nullopt, std::nullopt, "", "Tone Player", ""},
       "name:Tone Player",
       "Tone Player",
       false},
      {{7, std::nullopt, "/opt/bin/tool", "", ""}, "pid:7", "tool", false},
      {{8, std::nullopt, std::nullopt, "", ""}, "pid:8", "Process 8", false},
  };
  for (const Case& c : cases) {
    const AudioIdentity id = make_audio_identity(c.facts, apps);
    EXPECT_EQ(id.key, c.key);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.is_app, c.is_app) << c.key;
    // The pid is copied into every identity, whichever rule chose its key.
    EXPECT_EQ(id.pid, static_cast<std::uint32_t>(c.facts.pid));
  }
}

// All 513 distinct pids stay. The next new pid finds the cache past 512 and clears it before
// inserting, which leaves one entry.
TEST(AudioIdentity, CacheEmptiesPast512) {
  std::unordered_map<std::int32_t, AudioIdentity> map;
  for (int pid = 1; pid <= 513; ++pid) remember_identity(map, pid, {});
  EXPECT_EQ(map.size(), 513u);
  remember_identity(map, 1000, {});
  EXPECT_EQ(map.size(), 1u);
}

// Worked through: pid 100 plays on streams 1 and 7 and records from device 1, which is not a
// monitor in the snapshot. Pids 0 and -3 are dropped, and so is 99, which is passed in as the
// program's own pid. Pid 200 records only from the monitor at index 4. Stream 7 is corked, yet it
// is still listed among pid 100's playback streams.
TEST(AudioSources, OnePerProcessOursAndPidlessLeftOut) {
  ServerState s;
  ServerDevice monitor;
  monitor.index = 4;
  monitor.output = false;
  monitor.monitor = true;
  s.devices = {monitor};
  s.streams = {stream(1, true, 100), stream(2, false, 100, 1), stream(3, true, 0),
               stream(4, true, -3),  stream(5, true, 99),      stream(6, false, 200, 4),
               stream(7, true, 100)};
  s.streams[6].corked = true;
  auto identify = [](const ServerStream& st) {
    return AudioIdentity{
        "k" + std::to_string(st.pid), "n", {}, static_cast<std::uint32_t>(st.pid), false};
  };
  const auto sources = list_audio_sources(s, 99, identify);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].key, "k100");
  EXPECT_TRUE(sources[0].playing);
  EXPECT_TRUE(sources[0].listening);
  EXPECT_EQ(sources[0].playback_streams, (std::vector<std::uint32_t>{1, 7}));
  EXPECT_EQ(sources[1].key, "k200");
  EXPECT_FALSE(sources[1].listening);  // recording a monitor is no microphone
}

// The expected order puts the two playing sources first by name, then the recorder, then Down,
// then the app entry. Quiet, which neither plays, records, has a saved level nor is an app, is
// dropped. The two sources keyed "a" merge into one entry that counts as listening because its
// helper records.
TEST(AudioReport, KeepsAndSortsApps) {
  auto src = [](std::string key, std::string name, bool playing, bool listening, bool is_app) {
    AudioSource s;
    s.key = std::move(key);
    s.name = std::move(name);
    s.playing = playing;
    s.listening = listening;
    s.is_app = is_app;
    return s;
  };
  std::vector<AudioSource> sources{
      src("quiet", "Quiet", false, false, false),  src("b", "beta", true, false, false),
      src("app", "Zed App", false, false, true),   src("down", "Down", false, false, false),
      src("a", "Alpha", true, false, false),       src("mic", "Recorder", false, true, false),
      src("a", "Alpha helper", false, true, false)};
  // The saved level of 0.5 for "down" is what keeps that silent source in the list and sets its
  // volume.
  Levels levels{{"down", Level{0.5f, false}}};
  TapState taps;
  const auto apps = build_audio_apps(sources, levels, taps);
  std::vector<std::string> keys;
  for (const auto& a : apps) keys.push_back(a.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "mic", "down", "app"}));
  EXPECT_TRUE(apps[0].listening);  // two processes of one app: one entry
  EXPECT_FLOAT_EQ(apps[3].volume, 0.5f);
  // The JSON writer emits outputs, inputs, apps and mixer in that order, writes a missing icon
  // path as null and writes 0.5 as given.
  EXPECT_EQ(
      audio_report_json(AudioReport{{}, {}, {apps[3]}, "ready"}),
      R"({"outputs":[],"inputs":[],"apps":[{"key":"down","name":"Down","pid":0,"iconPath":null,)"
      R"("playing":false,"listening":false,"volume":0.5,"muted":false,"controlled":false}],"mixer":"ready"})");
}

}  // namespace
}  // namespace brevolin
