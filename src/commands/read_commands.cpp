// The page's read-side commands: the past from the history store, the groups' trails and
// processes, listening ports, temperatures and Bluetooth accessories.
#include <unistd.h>

#include "commands/bluetooth_report.h"
#include "commands/command_table.h"
#include "commands/group_processes.h"
#include "commands/group_series.h"
#include "commands/history_queries.h"
#include "commands/ports_report.h"
#include "commands/sample_copy.h"
#include "commands/sensors_report.h"
#include "engine/orphan.h"
#include "engine/ports.h"
#include "platform/bluetooth_devices.h"
#include "platform/platform_facts.h"
#include "platform/tcp_sockets.h"
#include "program/app.h"
#include "program/app_state.h"
#include "sampler/process_table.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

template <typename Body>
Answer under_inner(App& app, Body body) {
  std::lock_guard lock(app.state.inner.mutex);
  return Answer::value(body(app.state.inner.value));
}

// The points are copied under `inner` and written after it is released: the writing is most of
// the work and the sampler need not wait for it.
Answer history(CommandContext& c, const ArgReader& args) {
  const std::string range = args.text("range");
  std::vector<SysPoint> points;
  {
    std::lock_guard lock(c.app.state.inner.mutex);
    points = select_history(c.app.state.inner.value.history_store, range, wall_clock_ms());
  }
  return Answer::value(history_json(points));
}

Answer usage(CommandContext& c, const ArgReader& args) {
  const std::string range = args.text("range");
  std::vector<Usage> rows;
  {
    std::lock_guard lock(c.app.state.inner.mutex);
    const std::uint64_t now = wall_clock_ms();
    rows = select_usage(c.app.state.inner.value.history_store, range, now, local_midnight_ms(now));
  }
  return Answer::value(usage_json(rows));
}

Answer totals(CommandContext& c, const ArgReader&) {
  return under_inner(c.app, [&](SamplerState& s) {
    const std::uint64_t now = wall_clock_ms();
    return totals_json(compute_totals(s.history_store, now, local_midnight_ms(now)));
  });
}

Answer written_today(CommandContext& c, const ArgReader&) {
  return under_inner(c.app, [&](SamplerState& s) {
    return written_today_json(s.history_store, local_midnight_ms(wall_clock_ms()));
  });
}

Answer group_series(CommandContext& c, const ArgReader& args) {
  const std::string id = args.text("id");
  return under_inner(c.app,
                     [&](SamplerState& s) { return build_group_series(s.history_store, id); });
}

Answer sparks(CommandContext& c, const ArgReader& args) {
  const std::uint64_t n = args.unsigned64("n");
  return under_inner(c.app, [&](SamplerState& s) { return sparks_json(s.history_store, n); });
}

// Runs as a task on a copy of the last sample: the descriptors and the socket tables are read
// with no lock held.
Answer group_processes(CommandContext& c, const ArgReader& args) {
  const std::string id = args.text("id");
  const SampleCopy s = copy_sample(c.app);
  TcpSnapshot sockets = make_tcp_snapshot(s.roots);
  const OrphanParents parents = find_orphan_parents(s.raw_processes);
  const auto own_uid = static_cast<std::uint32_t>(::getuid());
  const auto own_pid = static_cast<std::int32_t>(::getpid());
  auto make_row = [&](const RawProcess& row, bool read_ports) {
    return make_process_info(row, ProcessInfoContext{read_ports ? &sockets : nullptr, &parents,
                                                     own_uid, &s.platform_facts, own_pid});
  };
  return Answer::value(
      group_processes_json(build_group_processes(s.raw_processes, s.process_groups, id, make_row)));
}

// Runs as a task: the socket tables and the account names are read with no lock held.
Answer ports(CommandContext& c, const ArgReader&) {
  std::vector<Group> groups;
  {
    std::lock_guard lock(c.app.state.last_frame.mutex);
    if (c.app.state.last_frame.value) groups = c.app.state.last_frame.value->groups;
  }
  static const PlatformFacts facts = read_platform_facts(Roots::system());
  const SampleCopy sample = copy_sample(c.app);
  TcpSnapshot sockets = make_tcp_snapshot(sample.roots);
  PortsInputs in;
  in.groups = &groups;
  in.raw_processes = &sample.raw_processes;
  in.process_groups = &sample.process_groups;
  in.listening_ports = [&](std::int32_t pid) { return process_tcp_ports(sockets, pid); };
  in.facts = &facts;
  in.own_uid = static_cast<std::uint32_t>(::getuid());
  in.own_pid = static_cast<std::uint32_t>(::getpid());
  in.now_secs = wall_clock_ms() / 1000;
  in.home = sample.roots.home;
  in.listeners = tcp_listeners(sample.roots);
  in.held_where_readable = [&](const TcpListener& l) {
    return held_where_readable(sample.roots, l.sockets);
  };
  in.account_names = [names = sample.account_names](std::uint32_t uid) { return names->name(uid); };
  return Answer::value(ports_json(list_listening_ports(in)));
}

Answer sensors(CommandContext& c, const ArgReader&) {
  return under_inner(c.app, [&](SamplerState& s) {
    return sensors_report_json(read_sensors_report(s.sensor_handles));
  });
}

// Runs as a task: the query can take seconds and holds no lock meanwhile.
Answer bluetooth(CommandContext& c, const ArgReader& args) {
  const bool refresh = args.boolean("refresh");
  BluetoothHolder holder;
  {
    std::lock_guard lock(c.app.state.inner.mutex);
    holder = c.app.state.inner.value.bluetooth_state;
  }
  return Answer::value(
      bluetooth_report_json(bluetooth_report(holder, refresh, read_bluetooth_devices)));
}

}  // namespace
}  // namespace brevolin

BREVOLIN_COMMANDS(reads) {
  using namespace brevolin;
  table.main("totals", totals);
  table.main("written_today", written_today);
  table.main("history", history);
  table.main("usage", usage);
  table.main("group_series", group_series);
  table.main("sparks", sparks);
  table.task("group_processes", group_processes);
  table.task("ports", ports);
  table.main("sensors", sensors);
  table.task("bluetooth", bluetooth);
}
