// history.json in the support directory.
#pragma once

#include <string>

#include "store/history.h"

namespace brevolin {

// Writes the saved members (atomically: temporary file, fsync, rename) and clears `dirty`,
// whether or not the write succeeded. Silent. Called with `inner` held.
void save_history(HistoryStore& store, const std::string& dir);
void save_history(HistoryStore& store);

// A fresh store whose saved members come from the file when it reads whole and cleanly, and
// are empty otherwise. Writes nothing.
HistoryStore load_history(const std::string& dir);
HistoryStore load_history();

}  // namespace brevolin
