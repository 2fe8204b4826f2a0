// Store files that exist but cannot be read. Start-up leaves them where they are, untouched; the
// first write that would replace one keeps it first under a name no earlier copy has, and every
// frame says in a plain sentence where it is.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brevolin {

struct UnreadableStore {
  std::string path;
  std::optional<std::string> kept_as;  // the copy's file name, once one was made
};

// Shared by the stores' writers and the sampler. Its lock is taken alone or last, and held only
// for its own work.
struct UnreadableStores {
  std::mutex mutex;
  std::vector<UnreadableStore> files;
};
using UnreadableStoresHolder = std::shared_ptr<UnreadableStores>;

// Notes config.json and actions.json in `dir` when they exist and their reader rejects them.
// Reads only.
void find_unreadable_stores(UnreadableStores& stores, const std::string& dir);
void note_unreadable_store(UnreadableStores& stores, std::string path);

// For a write about to replace `path`: a file noted as unreadable and not kept yet is kept as
// the first free name of <path>.bad, <path>.bad.2, … Gives the error text when it could not be
// kept; the write must then leave the file alone. A null `stores` keeps nothing.
std::optional<std::string> keep_before_replacing(UnreadableStores* stores, const std::string& path);

// One sentence for each noted file, saying where it is now.
std::vector<std::string> unreadable_store_sentences(UnreadableStores& stores);

}  // namespace brevolin
