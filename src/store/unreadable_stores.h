// Store files that exist but cannot be read: each is moved aside once as <name>.bad before the
// program writes a fresh one over it, and the page is told in a plain sentence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

// "Brevolin could not read {name} …; the damaged file is kept as {name}.bad."
std::string unreadable_store_sentence(std::string_view name);

// Checks config.json and actions.json in `dir`; moves the unreadable ones to <name>.bad (an
// older .bad copy is kept as it is) and returns a sentence for each.
std::vector<std::string> set_aside_unreadable_stores(const std::string& dir);

}  // namespace brevolin
