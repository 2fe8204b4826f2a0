/*
 * Picks one group's rows from the last sample's process-to-group map, turns each into a
 * ProcessInfo through the caller's make_row, orders them by memory and writes them as a JSON
 * array.
 */
#include "commands/group_processes.h"

#include <algorithm>

#include "sampler/frame_json.h"
#include "util/json_writer.h"

namespace brevolin {

std::vector<ProcessInfo> build_group_processes(
    const std::vector<RawProcess>& raw_processes,
    const std::unordered_map<std::int32_t, std::string>& process_groups, std::string_view id,
    const std::function<ProcessInfo(const RawProcess&, bool read_ports)>& make_row) {
  std::vector<ProcessInfo> rows;
  for (const RawProcess& row : raw_processes) {
    auto it = process_groups.find(row.pid);
    // A row with no group entry, or with another group's id, is skipped.
    if (it == process_groups.end() || it->second != id) continue;
    rows.push_back(make_row(row, row.direct));
  }
  // The stable sort keeps sample order among rows that use equal memory.
  std::stable_sort(rows.begin(), rows.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
    return a.memoryBytes > b.memoryBytes;
  });
  return rows;
}

std::string group_processes_json(const std::vector<ProcessInfo>& rows) {
  json::Writer w;
  w.begin_array();
  for (const ProcessInfo& p : rows) write_process_info(w, p);
  w.end_array();
  return w.take();
}

}  // namespace brevolin
