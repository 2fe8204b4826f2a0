// Remembering which listed device names count towards a machine total between reads.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

namespace brevolin {

// Answers for `name` from `cache` when the previous read saw it, else from `check()`; the answer
// goes into `seen`, which replaces the cache once the read is done so names that went away are
// looked up afresh should they come back.
template <class Answer, class Check>
Answer counted_device(const std::string& name, const std::unordered_map<std::string, Answer>* cache,
                      std::unordered_map<std::string, Answer>& seen, Check&& check) {
  if (cache) {
    if (const auto known = cache->find(name); known != cache->end()) {
      seen.emplace(name, known->second);
      return known->second;
    }
  }
  const Answer counts = std::forward<Check>(check)();
  seen.emplace(name, counts);
  return counts;
}

}  // namespace brevolin
