/*
 * Checks what happens to damaged config, action and history files at start-up and on the first
 * save. At start-up, find_unreadable_stores and the loaders record each damaged file in an
 * UnreadableStores, each loader falls back to a default or empty value, and no file is touched. On
 * the first save, the damaged text is copied aside under a name of its own, and later saves add
 * nothing. unreadable_store_sentences turns the recorded state into the messages checked here.
 */
#include "store/unreadable_stores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "store/action_log.h"
#include "store/config_file.h"
#include "store/config_json.h"
#include "store/history_file.h"
#include "store/history_json.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// This is well-formed JSON that still counts as damaged, so load_config returns the normalized
// default for it.
constexpr const char* kDamagedConfig = R"({"fastSecs":0,"onboarded":true,"theme":null})";

// Records every entry's name and bytes, so comparing two snapshots shows whether anything was
// created, renamed or changed.
std::map<std::string, std::string> files_in(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    files[entry.path().filename().string()] = dir.read(entry.path().filename().string());
  return files;
}

// This is the sentence for a damaged file that has not yet been saved over.
std::string left_sentence(const std::string& name) {
  return "Brevolin could not read " + name +
         " and started without it; it is left as it is, and Brevolin keeps a copy before saving "
         "over it.";
}

TEST(UnreadableStores, StartUpReadsThemAndLeavesEveryFileAsItIs) {
  TempDir dir;
  dir.write("config.json", kDamagedConfig);
  dir.write("config.json.bad", "an earlier copy");
  dir.write("actions.json", "[{]");
  dir.write("history.json", "{\"minutes\":[");
  const auto before = files_in(dir);
  UnreadableStores stores;
  find_unreadable_stores(stores, dir.path);
  EXPECT_EQ(load_config(dir.path), normalize_config(default_config()));
  EXPECT_TRUE(load_history(dir.path, &stores).minutes.empty());
  EXPECT_TRUE(load_actions(dir.path).empty());
  // Equal snapshots mean loading wrote nothing: no copy, no rewritten default, and the old
  // config.json.bad untouched.
  EXPECT_EQ(files_in(dir), before);
  // The expected sentences come in the fixed order config, actions, history.
  EXPECT_EQ(unreadable_store_sentences(stores),
            (std::vector<std::string>{left_sentence("config.json"), left_sentence("actions.json"),
                                      left_sentence("history.json")}));

  // Files that read, and no files at all, are nothing to speak of.
  TempDir good;
  good.write("config.json", "{}");
  good.write("actions.json", "[]");
  // An empty persisted history serializes to text that reads back, so this file counts as
  // readable.
  good.write("history.json", serialize_persisted({}));
  UnreadableStores none;
  find_unreadable_stores(none, good.path);
  load_history(good.path, &none);
  // A directory that does not exist has nothing to find and nothing to report.
  find_unreadable_stores(none, good.file("missing"));
  load_history(good.file("missing"), &none);
  EXPECT_TRUE(unreadable_store_sentences(none).empty());
}

TEST(UnreadableStores, FirstWriteKeepsEachUnderANameOfItsOwn) {
  // Each case holds the damaged text, a first write through that store's own saver, and a check
  // that the saved text parses.
  struct Store {
    std::string name, damaged;
    std::function<void(const std::string& dir, UnreadableStores*)> write;
    std::function<bool(const std::string& text)> reads;
  };
  const Store stores[] = {
      {"config.json", kDamagedConfig,
       [](const std::string& dir, UnreadableStores* u) {
         EXPECT_EQ(save_config(dir, default_config(), u), std::nullopt);
       },
       [](const std::string& t) { return read_config_text(t).has_value(); }},
      {"actions.json", "[{]",
       [](const std::string& dir, UnreadableStores* u) {
         ActionLog log;
         append_action(log, ActionRecord{}, dir, u);
       },
       [](const std::string& t) { return read_action_log_text(t).has_value(); }},
      {"history.json", "{\"minutes\":[",
       [](const std::string& dir, UnreadableStores* u) {
         HistoryStore history;
         save_history(history, dir, u);
       },
       [](const std::string& t) { return read_persisted_text(t).has_value(); }},
  };
  for (const Store& store : stores) {
    // A copy from an earlier run is there or not; either way each damaged file is kept whole.
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(store.name + (earlier ? " after an earlier copy" : ""));
      TempDir dir;
      dir.write(store.name, store.damaged);
      if (earlier) dir.write(store.name + ".bad", "an earlier copy");
      UnreadableStores u;
      // Marking the file directly, without a scan, tests each store on its own.
      note_unreadable_store(u, dir.file(store.name));
      store.write(dir.path, &u);
      // For example, when config.json.bad already exists, the damaged config is kept as
      // config.json.bad.2 and the earlier copy is left unchanged.
      const std::string kept = store.name + (earlier ? ".bad.2" : ".bad");
      EXPECT_EQ(dir.read(kept), store.damaged);
      if (earlier) {
        EXPECT_EQ(dir.read(store.name + ".bad"), "an earlier copy");
      }
      EXPECT_TRUE(store.reads(dir.read(store.name)));
      EXPECT_EQ(unreadable_store_sentences(u),
                std::vector<std::string>{"Brevolin could not read " + store.name +
                                         " and started without it; the damaged file is kept as " +
                                         kept + "."});
      // Later writes keep nothing more.
      const auto after = files_in(dir).size();
      // A second save through the same stores adds no file, so the damaged text is copied only
      // once.
      store.write(dir.path, &u);
      EXPECT_EQ(files_in(dir).size(), after);
    }
  }

  // A file gone before the first write leaves nothing to keep or to speak of.
  TempDir dir;
  UnreadableStores u;
  // The file is noted but never existed, so the first write has nothing to copy and no sentence
  // remains.
  note_unreadable_store(u, dir.file("config.json"));
  stores[0].write(dir.path, &u);
  EXPECT_FALSE(dir.exists("config.json.bad"));
  EXPECT_TRUE(unreadable_store_sentences(u).empty());
}

}  // namespace
}  // namespace brevolin
