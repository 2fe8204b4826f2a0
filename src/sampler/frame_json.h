// The one JSON form of a Frame and its records: compact, keys in record order, every key written
// (absent values as null), floats at their own width. Commands that answer a single record reuse
// the writer of that record so the page sees the same shape everywhere.
#pragma once

#include <string>

#include "model/frame.h"
#include "util/json_writer.h"

namespace brevolin {

// Appends the compact JSON of the frame to `out`. The writer cannot fail: texts with invalid
// UTF-8 are repaired and non-finite floats become null.
void serialize_frame(const Frame& frame, std::string& out);
std::string serialize_frame(const Frame& frame);

void write_frame(json::Writer& w, const Frame& v);
void write_system_stats(json::Writer& w, const SystemStats& v);
void write_cpu_stats(json::Writer& w, const CpuStats& v);
void write_memory_stats(json::Writer& w, const MemoryStats& v);
void write_disk_stats(json::Writer& w, const DiskStats& v);
void write_network_stats(json::Writer& w, const NetworkStats& v);
void write_gpu_stats(json::Writer& w, const GpuStats& v);
void write_power_stats(json::Writer& w, const PowerStats& v);
void write_sensor_summary(json::Writer& w, const SensorSummary& v);
void write_fan_reading(json::Writer& w, const FanReading& v);
void write_group(json::Writer& w, const Group& v);
void write_port_use(json::Writer& w, const PortUse& v);
void write_session(json::Writer& w, const Session& v);
void write_session_cost(json::Writer& w, const SessionCost& v);
void write_process_info(json::Writer& w, const ProcessInfo& v);
void write_insight(json::Writer& w, const Insight& v);
void write_insight_action(json::Writer& w, const InsightAction& v);
void write_verdict(json::Writer& w, const Verdict& v);

}  // namespace brevolin
