/*
 * Keeps the log of performed actions in memory and in actions.json. Records are written as a JSON
 * array in deque order and read back through kFields, a table that maps each key to one
 * ActionRecord member. append_action changes the shared deque and rewrites the whole file under
 * the log's mutex. action_log copies under the lock and serialises the reversed copy outside it.
 * load_actions only reads the file and leaves trimming to the next append.
 */
#include "store/action_log.h"

#include <array>

#include "store/record_reader.h"
#include "store/unreadable_stores.h"
#include "util/files.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

using json::Value;

// Keys follow the order serialize_action_log writes them in. Every flag here is true, while
// config.json's table flags all of its keys false so they can fall back to defaults.
constexpr std::array<Field<ActionRecord>, 6> kFields{{
    {"t", true,
     [](ActionRecord& r, const Value& v, std::string* why) { return json::get_u64(v, r.t, why); }},
    {"kind", true,
     [](ActionRecord& r, const Value& v, std::string* why) {
       return json::get_string(v, r.kind, why);
     }},
    {"target", true,
     [](ActionRecord& r, const Value& v, std::string* why) {
       return json::get_string(v, r.target, why);
     }},
    {"predictedBytes", true,
     [](ActionRecord& r, const Value& v, std::string* why) {
       return json::get_u64(v, r.predicted_bytes, why);
     }},
    {"freedBytes", true,
     [](ActionRecord& r, const Value& v, std::string* why) {
       // Signed, unlike predictedBytes, so a negative figure written by the serialiser reads back
       // unchanged.
       return json::get_i64(v, r.freed_bytes, why);
     }},
    {"summary", true,
     [](ActionRecord& r, const Value& v, std::string* why) {
       return json::get_string(v, r.summary, why);
     }},
}};

}  // namespace

std::string serialize_action_log(const std::deque<ActionRecord>& records) {
  json::Writer w;
  w.begin_array();
  for (const auto& r : records) {
    w.begin_object();
    w.field("t", r.t);
    w.field("kind", r.kind);
    w.field("target", r.target);
    w.field("predictedBytes", r.predicted_bytes);
    w.field("freedBytes", r.freed_bytes);
    w.field("summary", r.summary);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::optional<std::deque<ActionRecord>> read_action_log_text(std::string_view text,
                                                             std::string* why) {
  // A parse failure reports the parser's own text and yields no log.
  auto parsed = json::parse(text);
  if (!parsed) {
    if (why) *why = parsed.error;
    return std::nullopt;
  }
  const Value& v = *parsed.value;
  // Only an array is accepted at the top level; an object or a scalar fails.
  if (v.kind != json::Kind::array) {
    if (why) *why = json::invalid_type(v, "a sequence");
    return std::nullopt;
  }
  std::deque<ActionRecord> out;
  for (const auto& item : v.items) {
    ActionRecord r;
    // One faulty record discards the whole log, not just that entry, and `why` names that record's
    // reason.
    if (!read_record<ActionRecord>(item, kFields, kFields.size(), r, why)) return std::nullopt;
    out.push_back(std::move(r));
  }
  return out;
}

std::deque<ActionRecord> load_actions(const std::string& dir) {
  auto text = read_file(dir + "/actions.json");
  if (!text) return {};
  auto records = read_action_log_text(*text);
  // A missing or faulty file both give an empty log with no reason kept. A file of 400 records
  // loads all 400 until an append trims it.
  return records ? std::move(*records) : std::deque<ActionRecord>{};
}

void append_action(ActionLog& log, ActionRecord record, const std::string& dir,
                   UnreadableStores* unreadable) {
  // The lock covers the push, the trim and the file write, so the file always matches one state of
  // the deque.
  std::lock_guard lock(log.mutex);
  log.records.push_back(std::move(record));
  while (log.records.size() > kActionLogCap) log.records.pop_front();
  make_dirs(dir);
  const std::string path = dir + "/actions.json";
  // A truthy return stops the write, but the record has already been added in memory. Example: 300
  // records plus one is 301, the oldest is popped, and 300 remain.
  if (keep_before_replacing(unreadable, path)) return;
  write_file_atomic(path, serialize_action_log(log.records));
}

std::string action_log(ActionLog& log) {
  std::deque<ActionRecord> copy;
  {
    std::lock_guard lock(log.mutex);
    copy = log.records;
  }
  // Records are stored oldest first, so the reversed copy answers newest first: stored A, B, C
  // gives C, B, A.
  return serialize_action_log(std::deque<ActionRecord>(copy.rbegin(), copy.rend()));
}

}  // namespace brevolin
