// The log of performed actions and actions.json.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

struct UnreadableStores;

struct ActionRecord {
  std::uint64_t t = 0;  // ms since the epoch
  std::string kind;
  std::string target;
  std::uint64_t predicted_bytes = 0;
  std::int64_t freed_bytes = 0;  // measured; negative when memory use grew
  std::string summary;

  bool operator==(const ActionRecord&) const = default;
};

inline constexpr std::size_t kActionLogCap = 300;

// The shared log: taken alone, never together with another lock.
struct ActionLog {
  std::mutex mutex;
  std::deque<ActionRecord> records;  // oldest first
};

// Compact JSON array of records in the given order ("[]" when empty).
std::string serialize_action_log(const std::deque<ActionRecord>& records);

// One array of records, each an object (the six keys exactly once, others skipped) or an array
// of the six values in order, with only white space around. None on any fault.
std::optional<std::deque<ActionRecord>> read_action_log_text(std::string_view text,
                                                             std::string* why = nullptr);

// actions.json from `dir` in file order, not cut to the cap; empty when missing or faulty.
std::deque<ActionRecord> load_actions(const std::string& dir);

// Adds the record, keeps the newest 300 and rewrites actions.json (atomically; failures are
// silent and leave the in-memory log updated). An unreadable file noted in `unreadable` is kept
// first, and stays as it is while it cannot be. Holds the lock throughout, so two appends never
// write the file at once.
void append_action(ActionLog& log, ActionRecord record, const std::string& dir,
                   UnreadableStores* unreadable = nullptr);

// The command answer: the log newest first, serialised after the lock is released.
std::string action_log(ActionLog& log);

}  // namespace brevolin
