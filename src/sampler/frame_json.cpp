/*
 * Writes a Frame as nested JSON through json::Writer. write_frame calls one writer per record
 * type, and each writer opens an object, emits its fields, and hands nested records to their own
 * writers. Lists go through write_list, optional records through write_optional, and enums through
 * write_enum with the texts from to_text. Every value written after a w.key call must be exactly
 * one value so the object stays well formed. Only serialize_frame creates a Writer; every other
 * writer adds to the one it is given.
 */
#include "sampler/frame_json.h"

#include <optional>
#include <vector>

namespace brevolin {
namespace {

// Writes the list as an array, with each element written by write_one in vector order; an empty
// list becomes [].
template <typename T, typename WriteOne>
void write_list(json::Writer& w, const std::vector<T>& list, WriteOne write_one) {
  w.begin_array();
  for (const auto& item : list) write_one(w, item);
  w.end_array();
}

// Writes exactly one value: the record through write_one, or null when it is absent. The key must
// already be written, so an absent gpu still appears as "gpu": null.
template <typename T, typename WriteOne>
void write_optional(json::Writer& w, const std::optional<T>& v, WriteOne write_one) {
  if (v)
    write_one(w, *v);
  else
    w.null();
}

// Picks the to_text overload from the enum type, so MemoryPressure::warning becomes "pressure":
// "warning".
template <typename E>
void write_enum(json::Writer& w, std::string_view key, E v) {
  w.key(key);
  w.string(to_text(v));
}

}  // namespace

void write_cpu_stats(json::Writer& w, const CpuStats& v) {
  w.begin_object();
  w.field("user", v.user);
  w.field("system", v.system);
  w.field("total", v.total);
  w.field("perCore", v.perCore);
  w.key("load");
  w.begin_array();
  // Each load value is written as a bare number inside the array opened above.
  for (double x : v.load) w.number(x);
  w.end_array();
  w.end_object();
}

void write_memory_stats(json::Writer& w, const MemoryStats& v) {
  w.begin_object();
  w.field("total", v.total);
  w.field("used", v.used);
  w.field("app", v.app);
  w.field("wired", v.wired);
  w.field("compressed", v.compressed);
  w.field("cached", v.cached);
  w.field("free", v.free);
  w.field("swapUsed", v.swapUsed);
  w.field("swapTotal", v.swapTotal);
  // Memory pressure is written as text, sitting between the byte counts and the numeric
  // pressurePct.
  write_enum(w, "pressure", v.pressure);
  w.field("pressurePct", v.pressurePct);
  w.end_object();
}

void write_disk_stats(json::Writer& w, const DiskStats& v) {
  w.begin_object();
  w.field("total", v.total);
  w.field("free", v.free);
  w.field("readBps", v.readBps);
  w.field("writeBps", v.writeBps);
  w.field("readTotal", v.readTotal);
  w.field("writeTotal", v.writeTotal);
  w.end_object();
}

void write_network_stats(json::Writer& w, const NetworkStats& v) {
  w.begin_object();
  w.field("inBps", v.inBps);
  w.field("outBps", v.outBps);
  w.field("inTotal", v.inTotal);
  w.field("outTotal", v.outTotal);
  w.end_object();
}

void write_gpu_stats(json::Writer& w, const GpuStats& v) {
  w.begin_object();
  w.field("name", v.name);
  w.field("utilization", v.utilization);
  w.field("memoryUsed", v.memoryUsed);
  w.end_object();
}

void write_power_stats(json::Writer& w, const PowerStats& v) {
  w.begin_object();
  w.field("level", v.level);
  w.field("charging", v.charging);
  w.field("pluggedIn", v.pluggedIn);
  w.field("watts", v.watts);
  w.field("cycleCount", v.cycleCount);
  w.field("health", v.health);
  w.field("temperatureC", v.temperatureC);
  w.field("minutesToEmpty", v.minutesToEmpty);
  w.field("minutesToFull", v.minutesToFull);
  w.end_object();
}

void write_fan_reading(json::Writer& w, const FanReading& v) {
  w.begin_object();
  w.field("index", v.index);
  w.field("rpm", v.rpm);
  w.field("min", v.min);
  w.field("max", v.max);
  w.end_object();
}

void write_sensor_summary(json::Writer& w, const SensorSummary& v) {
  w.begin_object();
  w.field("cpu", v.cpu);
  w.field("gpu", v.gpu);
  w.field("soc", v.soc);
  w.field("ssd", v.ssd);
  w.field("battery", v.battery);
  w.key("hottest");
  // The hottest sensor is a pair, written as a two-element array of its name and its reading, or
  // as null when there is none.
  if (v.hottest) {
    w.begin_array();
    w.string(v.hottest->first);
    w.number(v.hottest->second);
    w.end_array();
  } else {
    w.null();
  }
  // The fans key is always written, with [] when there are no fans.
  w.key("fans");
  write_list(w, v.fans, write_fan_reading);
  w.field("sensorCount", v.sensorCount);
  w.end_object();
}

void write_system_stats(json::Writer& w, const SystemStats& v) {
  w.begin_object();
  // Each nested record follows its key directly, and each sub-writer opens and closes its own
  // object.
  w.key("cpu");
  write_cpu_stats(w, v.cpu);
  w.key("memory");
  write_memory_stats(w, v.memory);
  w.key("disk");
  write_disk_stats(w, v.disk);
  w.key("network");
  write_network_stats(w, v.network);
  w.key("gpu");
  // gpu, power and sensors are optional records and become null when absent.
  write_optional(w, v.gpu, write_gpu_stats);
  w.key("power");
  write_optional(w, v.power, write_power_stats);
  // write_enum writes its own key, so no w.key call comes before it.
  write_enum(w, "thermal", v.thermal);
  w.field("uptimeSecs", v.uptimeSecs);
  w.field("appsWatts", v.appsWatts);
  w.field("processCount", v.processCount);
  w.field("approximateCount", v.approximateCount);
  w.key("sensors");
  write_optional(w, v.sensors, write_sensor_summary);
  w.end_object();
}

void write_port_use(json::Writer& w, const PortUse& v) {
  w.begin_object();
  w.field("port", v.port);
  w.field("connections", v.connections);
  w.end_object();
}

void write_group(json::Writer& w, const Group& v) {
  w.begin_object();
  w.field("id", v.id);
  // The group kind is written as its text, such as "kind": "ai".
  write_enum(w, "kind", v.kind);
  w.field("name", v.name);
  w.field("subtitle", v.subtitle);
  w.field("iconPath", v.iconPath);
  w.field("tool", v.tool);
  w.field("projectPath", v.projectPath);
  w.field("cpu", v.cpu);
  w.field("memory", v.memory);
  w.field("energyW", v.energyW);
  w.field("diskReadBps", v.diskReadBps);
  w.field("diskWriteBps", v.diskWriteBps);
  w.field("netInBps", v.netInBps);
  w.field("netOutBps", v.netOutBps);
  w.field("processCount", v.processCount);
  w.key("ports");
  // Groups, processes and sessions all use the same port writer, so every port has the same shape.
  write_list(w, v.ports, write_port_use);
  w.field("approximate", v.approximate);
  w.field("ageSecs", v.ageSecs);
  w.field("canQuit", v.canQuit);
  w.field("ioUnmeasured", v.ioUnmeasured);
  w.end_object();
}

void write_process_info(json::Writer& w, const ProcessInfo& v) {
  w.begin_object();
  w.field("pid", v.pid);
  w.field("ppid", v.ppid);
  w.field("startTime", v.startTime);
  w.field("name", v.name);
  w.field("command", v.command);
  w.field("memoryBytes", v.memoryBytes);
  w.field("cpuPercent", v.cpuPercent);
  write_enum(w, "kind", v.kind);
  w.field("orphaned", v.orphaned);
  w.key("ports");
  write_list(w, v.ports, write_port_use);
  w.field("ours", v.ours);
  w.field("approximate", v.approximate);
  w.end_object();
}

void write_session_cost(json::Writer& w, const SessionCost& v) {
  w.begin_object();
  w.field("inputTokens", v.inputTokens);
  w.field("outputTokens", v.outputTokens);
  w.field("cacheReadTokens", v.cacheReadTokens);
  w.field("cacheWriteTokens", v.cacheWriteTokens);
  w.field("usd", v.usd);
  w.field("turns", v.turns);
  w.field("toolCalls", v.toolCalls);
  w.field("models", v.models);
  w.field("incompletePricing", v.incompletePricing);
  w.field("usd24h", v.usd24h);
  w.field("toolCalls24h", v.toolCalls24h);
  w.end_object();
}

void write_session(json::Writer& w, const Session& v) {
  w.begin_object();
  w.field("id", v.id);
  write_enum(w, "tool", v.tool);
  w.field("name", v.name);
  w.field("projectPath", v.projectPath);
  w.field("project", v.project);
  w.field("gitBranch", v.gitBranch);
  w.field("pid", v.pid);
  w.field("startTime", v.startTime);
  w.field("startedAt", v.startedAt);
  w.field("lastActive", v.lastActive);
  write_enum(w, "state", v.state);
  w.field("memoryBytes", v.memoryBytes);
  w.field("cpuPercent", v.cpuPercent);
  w.key("processes");
  // A session embeds its processes in full, each in the same shape as an entry of the frame's
  // orphans list.
  write_list(w, v.processes, write_process_info);
  w.key("cost");
  // cost is written as null, not left out, when a session has no cost.
  write_optional(w, v.cost, write_session_cost);
  w.field("entrypoint", v.entrypoint);
  w.key("ports");
  write_list(w, v.ports, write_port_use);
  w.field("verdict", v.verdict);
  w.end_object();
}

void write_insight_action(json::Writer& w, const InsightAction& v) {
  w.begin_object();
  w.field("kind", v.kind);
  w.field("label", v.label);
  w.field("target", v.target);
  w.field("predictedBytes", v.predictedBytes);
  w.end_object();
}

void write_insight(json::Writer& w, const Insight& v) {
  w.begin_object();
  w.field("id", v.id);
  write_enum(w, "kind", v.kind);
  write_enum(w, "severity", v.severity);
  w.field("title", v.title);
  w.field("detail", v.detail);
  w.field("advice", v.advice);
  w.field("groupId", v.groupId);
  w.field("iconPath", v.iconPath);
  w.key("action");
  // action is null when the insight offers none.
  write_optional(w, v.action, write_insight_action);
  w.field("evidence", v.evidence);
  w.field("firstSeen", v.firstSeen);
  w.end_object();
}

void write_verdict(json::Writer& w, const Verdict& v) {
  w.begin_object();
  w.field("level", v.level);
  w.field("headline", v.headline);
  w.field("detail", v.detail);
  w.field("reclaimableBytes", v.reclaimableBytes);
  w.field("reclaimableCount", v.reclaimableCount);
  w.end_object();
}

// The top-level order is t, system, the four lists, verdict, then warnings and the two interval
// fields.
void write_frame(json::Writer& w, const Frame& v) {
  w.begin_object();
  w.field("t", v.t);
  w.key("system");
  write_system_stats(w, v.system);
  w.key("groups");
  write_list(w, v.groups, write_group);
  w.key("sessions");
  write_list(w, v.sessions, write_session);
  w.key("orphans");
  write_list(w, v.orphans, write_process_info);
  w.key("insights");
  write_list(w, v.insights, write_insight);
  w.key("verdict");
  write_verdict(w, v.verdict);
  w.field("warnings", v.warnings);
  w.field("intervalSecs", v.intervalSecs);
  w.field("sampleSecs", v.sampleSecs);
  w.end_object();
}

// Appends to out and keeps whatever out already holds.
void serialize_frame(const Frame& frame, std::string& out) {
  json::Writer w;
  write_frame(w, frame);
  out += w.str();
}

// Returns the writer's text through take, for callers that want a fresh string.
std::string serialize_frame(const Frame& frame) {
  json::Writer w;
  write_frame(w, frame);
  return w.take();
}

}  // namespace brevolin
