#include "audio/taps.h"

#include <gtest/gtest.h>

#include "audio/volume_math.h"

namespace brevolin {
namespace {

constexpr std::uint32_t N = kVolumeNorm;

// A server of playback streams that the writer changes, so passes follow one another.
struct FakeServer {
  ServerState state;
  std::vector<std::string> calls;
  bool refuse = false;
  StreamWriter writer() {
    return {[this](std::uint32_t i, const ChannelVolumes& v) {
              calls.push_back("volume " + std::to_string(i));
              if (refuse) return false;
              for (auto& s : state.streams)
                if (s.index == i) s.volume = v;
              return true;
            },
            [this](std::uint32_t i, bool m) {
              calls.push_back(std::string(m ? "mute " : "unmute ") + std::to_string(i));
              for (auto& s : state.streams)
                if (s.index == i) s.muted = m;
              return true;
            }};
  }
  ServerStream& add(std::uint32_t index, ChannelVolumes v) {
    ServerStream s;
    s.index = index;
    s.has_volume = true;
    s.volume = std::move(v);
    state.streams.push_back(s);
    return state.streams.back();
  }
  const ServerStream& at(std::uint32_t index) const {
    for (auto& s : state.streams)
      if (s.index == index) return s;
    throw std::out_of_range("stream");
  }
};

AudioSource source(std::string key, std::vector<std::uint32_t> streams) {
  AudioSource s;
  s.key = std::move(key);
  s.playback_streams = std::move(streams);
  return s;
}

TEST(VolumeMath, GainAndBalance) {
  EXPECT_EQ(volume_from_linear(0.25), 41285u);  // pactl: 63%, -12.04 dB
  EXPECT_EQ(scale_by_gain({N, N / 2}, 0.25), (ChannelVolumes{41285, 20643}));
  EXPECT_DOUBLE_EQ(level_gain(0.5f, false), 0.25);
  EXPECT_DOUBLE_EQ(level_gain(1.7f, false), 1.0);
  EXPECT_DOUBLE_EQ(level_gain(0.5f, true), 0.0);
  EXPECT_EQ(with_fraction({N, N / 2}, 0.5f), (ChannelVolumes{N / 2, N / 4}));
  EXPECT_EQ(with_fraction({0, 0}, 0.25f), (ChannelVolumes{N / 4, N / 4}));
  EXPECT_FLOAT_EQ(*volume_fraction({N / 2, N * 2}), 1.0f);
  EXPECT_FALSE(volume_fraction({}));
}

TEST(Taps, TurnDownMuteAndLetGo) {
  FakeServer server;
  server.add(7, {N, N});
  server.add(8, {N / 2, N / 2});
  TapState taps;
  Levels levels{{"player", Level{0.5f, false}}};
  std::vector<AudioSource> sources{source("player", {7}), source("other", {8})};

  TapSync sync = sync_taps(taps, levels, sources, server.state, server.writer());
  EXPECT_TRUE(sync.changed);
  EXPECT_EQ(server.at(7).volume, (ChannelVolumes{41285, 41285}));
  EXPECT_EQ(server.at(8).volume, (ChannelVolumes{N / 2, N / 2}));  // no setting: untouched
  EXPECT_TRUE(taps.app_taps.contains("player"));

  // A pass with nothing new changes nothing.
  server.calls.clear();
  EXPECT_FALSE(sync_taps(taps, levels, sources, server.state, server.writer()).changed);
  EXPECT_TRUE(server.calls.empty());

  levels["player"].muted = true;
  sync_taps(taps, levels, sources, server.state, server.writer());
  EXPECT_TRUE(server.at(7).muted);
  EXPECT_EQ(server.at(7).volume, (ChannelVolumes{41285, 41285}));  // muting keeps the level

  levels.clear();
  sync_taps(taps, levels, sources, server.state, server.writer());
  EXPECT_EQ(server.at(7).volume, (ChannelVolumes{N, N}));
  EXPECT_FALSE(server.at(7).muted);
  EXPECT_TRUE(taps.app_taps.empty());
}

// What a pass applies is kept on disk at once: after a crash, the next run tells its own earlier
// change from the user's, so unmuting unmutes and letting go gives the app its own volume.
TEST(Taps, EveryAppliedChangeIsWorthSaving) {
  struct Step {
    Level before, after;
  };
  for (const Step& step : {Step{{0.5f, false}, {0.5f, true}}, Step{{0.5f, true}, {0.5f, false}},
                           Step{{0.5f, false}, {0.2f, false}}}) {
    FakeServer server;
    server.add(7, {N, N});
    TapState taps;
    Levels levels;
    const std::vector<AudioSource> sources{source("player", {7})};
    // The record on disk, rewritten after each pass that says it changed.
    std::string kept;
    for (const Level& level : {step.before, step.after}) {
      levels["player"] = level;
      if (sync_taps(taps, levels, sources, server.state, server.writer()).changed)
        kept = taps_json(taps, 1);
    }
    TapState next = *parse_taps(kept, 1);  // taken up after a crash
    levels["player"] = Level{0.5f, false};
    sync_taps(next, levels, sources, server.state, server.writer());
    EXPECT_FALSE(server.at(7).muted);
    EXPECT_EQ(server.at(7).volume, (ChannelVolumes{41285, 41285}));
    release_taps(next, server.state, server.writer());
    EXPECT_EQ(server.at(7).volume, (ChannelVolumes{N, N}));
    EXPECT_FALSE(server.at(7).muted);
  }
}

TEST(Taps, SomeoneElsesChangeBecomesTheOriginal) {
  FakeServer server;
  server.add(7, {N, N});
  TapState taps;
  Levels levels{{"player", Level{0.5f, false}}};
  std::vector<AudioSource> sources{source("player", {7})};
  sync_taps(taps, levels, sources, server.state, server.writer());
  server.state.streams[0].volume = {N / 2, N / 2};  // the app turned itself down
  sync_taps(taps, levels, sources, server.state, server.writer());
  EXPECT_EQ(server.at(7).volume, scale_by_gain({N / 2, N / 2}, 0.25));
  release_taps(taps, server.state, server.writer());
  EXPECT_EQ(server.at(7).volume, (ChannelVolumes{N / 2, N / 2}));
}

TEST(Taps, NextStreamOfAnAppDoesNotCompound) {
  FakeServer server;
  server.add(7, {N, N});
  TapState taps;
  Levels levels{{"player", Level{0.5f, false}}};
  sync_taps(taps, levels, {source("player", {7})}, server.state, server.writer());
  const ChannelVolumes turned_down = server.at(7).volume;
  server.state.streams.clear();  // the stream ended while turned down
  sync_taps(taps, levels, {source("player", {})}, server.state, server.writer());
  EXPECT_TRUE(taps.app_taps.empty());
  // The server starts the app's next stream at the volume it remembered for the app.
  server.add(9, turned_down);
  sync_taps(taps, levels, {source("player", {9})}, server.state, server.writer());
  EXPECT_EQ(server.at(9).volume, turned_down);
  levels.clear();
  sync_taps(taps, levels, {source("player", {9})}, server.state, server.writer());
  EXPECT_EQ(server.at(9).volume, (ChannelVolumes{N, N}));
}

// The setting goes while the app is silent; the server then starts its next stream at the
// volume it remembered from us, or muted: that stream gets the app's own volume back, once.
TEST(Taps, SettingGoneWhileSilentGivesTheNextStreamItsVolumeBack) {
  FakeServer server;
  server.add(7, {N, N / 2});
  TapState taps;
  Levels levels{{"player", Level{0.5f, true}}};
  sync_taps(taps, levels, {source("player", {7})}, server.state, server.writer());
  const ServerStream turned_down = server.at(7);
  server.state.streams.clear();
  release_taps(taps, server.state, server.writer());  // the program quits meanwhile
  levels.clear();
  TapState next = *parse_taps(taps_json(taps, 1), 1);
  EXPECT_FALSE(
      sync_taps(next, levels, {source("player", {})}, server.state, server.writer()).changed);
  server.add(9, turned_down.volume).muted = true;
  EXPECT_TRUE(
      sync_taps(next, levels, {source("player", {9})}, server.state, server.writer()).changed);
  EXPECT_EQ(server.at(9).volume, (ChannelVolumes{N, N / 2}));
  EXPECT_FALSE(server.at(9).muted);
  EXPECT_TRUE(next.faded.empty());
  // A stream the app starts at a volume of its own is left alone.
  server.add(10, turned_down.volume);
  next.faded["player"] = TappedStream{{N, N}, false, {N / 4, N / 4}, false};
  sync_taps(next, levels, {source("player", {10})}, server.state, server.writer());
  EXPECT_EQ(server.at(10).volume, turned_down.volume);
  EXPECT_TRUE(next.faded.empty());
}

TEST(Taps, RefusedStreamIsReportedAndNotHeld) {
  FakeServer server;
  server.add(7, {N, N});
  server.refuse = true;
  TapState taps;
  Levels levels{{"player", Level{0.5f, false}}};
  TapSync sync = sync_taps(taps, levels, {source("player", {7})}, server.state, server.writer());
  ASSERT_TRUE(sync.error);
  EXPECT_EQ(*sync.error, "tap failed (7)");
  EXPECT_TRUE(taps.app_taps.empty());
}

TEST(Taps, KeptRecordRoundTripsForTheSameServerOnly) {
  FakeServer server;
  server.add(7, {N, N / 2});
  TapState taps;
  sync_taps(taps, {{"player", Level{0.2f, true}}}, {source("player", {7})}, server.state,
            server.writer());
  const std::string text = taps_json(taps, 99);
  auto back = parse_taps(text, 99);
  ASSERT_TRUE(back);
  const TappedStream& t = back->app_taps.at("player").streams.at(7);
  EXPECT_EQ(t.original, (ChannelVolumes{N, N / 2}));
  EXPECT_FALSE(t.original_muted);
  EXPECT_TRUE(t.applied_muted);
  // Another start of the server: the streams are gone, their volumes may be remembered.
  auto other = parse_taps(text, 98);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->app_taps.empty());
  EXPECT_EQ(other->faded.at("player").original, (ChannelVolumes{N, N / 2}));
  EXPECT_TRUE(other->faded.at("player").applied_muted);
  EXPECT_FALSE(parse_taps("{\"cookie\":99,\"taps\":{\"a\":[{\"stream\":1}]}}", 99));
  EXPECT_FALSE(parse_taps("nonsense", 99));
  // Taken up after a crash with no setting left: the next pass puts the stream back.
  TapState after = *back;
  sync_taps(after, {}, {source("player", {7})}, server.state, server.writer());
  EXPECT_EQ(server.at(7).volume, (ChannelVolumes{N, N / 2}));
  EXPECT_FALSE(server.at(7).muted);
}

}  // namespace
}  // namespace brevolin
