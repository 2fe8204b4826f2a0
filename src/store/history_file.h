// history.json in the support directory.
#pragma once

#include <chrono>
#include <string>

#include "store/history.h"

namespace brevolin {

struct UnreadableStores;

// Writes the saved members (atomically: temporary file, fsync, rename) and clears `dirty`,
// whether or not the write succeeded. An unreadable file noted in `unreadable` is kept first,
// and stays as it is while it cannot be. Silent. Called with `inner` held.
void save_history(HistoryStore& store, const std::string& dir,
                  UnreadableStores* unreadable = nullptr);
void save_history(HistoryStore& store, UnreadableStores* unreadable);

// Samples recorded at `at` (uptime clock) and not yet saved: the unsaved history's age counts
// from the first of them.
void note_unsaved(HistoryStore& store, std::chrono::steady_clock::time_point at);
// Whether the unsaved history is more than five minutes old at `now` (uptime clock), so a wall
// clock set back does not hold the save off.
bool history_save_due(const HistoryStore& store, std::chrono::steady_clock::time_point now);

// A fresh store whose saved members come from the file when it reads whole and cleanly, and
// are empty otherwise; a file that is there but cannot be read is noted in `unreadable`. Writes
// nothing.
HistoryStore load_history(const std::string& dir, UnreadableStores* unreadable = nullptr);

}  // namespace brevolin
