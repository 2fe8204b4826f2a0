/*
 * Tests build_group_processes, which keeps the raw rows mapped to the named group, and builds each
 * through the given make callback. It then orders them largest memory first, keeping table order
 * on ties. The make callback records each call, which shows that rows marked direct are asked to
 * read ports and approximate rows are not. An unknown group gives no rows, and an empty list
 * renders as "[]".
 */
#include "commands/group_processes.h"

#include <gtest/gtest.h>

#include "sampler/process_table.h"

namespace brevolin {
namespace {

RawProcess row(std::int32_t pid, std::uint64_t memory, bool direct = true) {
  RawProcess r;
  r.pid = pid;
  r.ppid = 1;
  r.name = "p" + std::to_string(pid);
  r.command = std::string(200, 'x');
  r.memory_bytes = memory;
  r.uid = 1000;
  r.direct = direct;
  r.approximate = !direct;
  return r;
}

TEST(GroupProcesses, RowsOfExactlyTheGroupLargestFirstInTableOrderOnTies) {
  // Pid 4 belongs to g2 and pid 6 to no group, so only pids 1, 2, 3 and 5 may come back.
  std::vector<RawProcess> raw = {row(1, 10), row(2, 30),        row(3, 30),
                                 row(4, 99), row(5, 50, false), row(6, 70)};
  std::unordered_map<std::int32_t, std::string> groups = {
      {1, "g"}, {2, "g"}, {3, "g"}, {4, "g2"}, {5, "g"}};
  std::vector<std::pair<std::int32_t, bool>> made;
  auto make = [&](const RawProcess& r, bool read_ports) {
    made.emplace_back(r.pid, read_ports);
    ProcessInfoContext context;
    context.own_uid = 1000;
    ProcessInfo info = make_process_info(r, context);
    if (read_ports) info.ports = {{3000, 1}};
    return info;
  };
  auto rows = build_group_processes(raw, groups, "g", make);
  std::vector<std::uint32_t> pids;
  for (const auto& p : rows) pids.push_back(p.pid);
  // Pid 5 at 50 leads, pids 2 and 3 tie at 30 and keep table order, and pid 1 at 10 is last.
  EXPECT_EQ(pids, (std::vector<std::uint32_t>{5, 2, 3, 1}));
  // Make runs in table order before sorting, and the approximate row, pid 5, is made with
  // read_ports false.
  EXPECT_EQ(made, (std::vector<std::pair<std::int32_t, bool>>{
                      {1, true}, {2, true}, {3, true}, {5, false}}));
  EXPECT_FALSE(rows[0].ours);
  // Pid 5 was made without reading ports, so the {3000, 1} entry is never added to it.
  EXPECT_TRUE(rows[0].ports.empty());
  // The 200-character command comes back cut to 160.
  EXPECT_EQ(rows[1].command.size(), 160u);
  EXPECT_TRUE(build_group_processes(raw, groups, "none", make).empty());
  EXPECT_EQ(group_processes_json({}), "[]");
}

}  // namespace
}  // namespace brevolin
