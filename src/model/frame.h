// The live snapshot one sample produces, and every record it holds. Plain data that owns its
// contents: copying a Frame copies everything and nothing in it points back at the sampler.
// Member names are the JSON keys; the JSON form lives in sampler/frame_json.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevolin {

// Enumerations. The numeric order is meaningful: other code compares and sorts by it.

enum class MemoryPressure : std::uint8_t { normal, warning, critical };

enum class ThermalState : std::uint8_t { nominal, fair, serious, critical };

enum class GroupKind : std::uint8_t { app, ai, dev, cli, system };

enum class SessionTool : std::uint8_t {
  claude_code,
  claude_desktop,
  codex,
  cursor,
  copilot,
  gemini,
  aider,
  windsurf,
  zed,
  ollama,
  lm_studio,
  mcp_server,
  dev_server,
  unknown,
};

enum class SessionState : std::uint8_t { ghost, abandoned, stale, idle, working };

enum class ProcessKind : std::uint8_t {
  agent,
  shell,
  mcp_server,
  dev_server,
  language_server,
  model_runner,
  helper,
  other,
};

enum class InsightKind : std::uint8_t {
  sustained_cpu,
  memory_growth,
  disk_burst,
  network_burst,
  memory_pressure,
  swap_heavy,
  low_disk,
  hot,
  idle_dev_server,
  abandoned_session,
  orphans,
  duplicate_mcp,
  battery_drain,
  low_accessory_battery,
};

enum class Severity : std::uint8_t { critical, warning, info };

// The JSON text of each value ("claude-code", "sustained-cpu", ...).
std::string_view to_text(MemoryPressure v);
std::string_view to_text(ThermalState v);
std::string_view to_text(GroupKind v);
std::string_view to_text(SessionTool v);
std::string_view to_text(SessionState v);
std::string_view to_text(ProcessKind v);
std::string_view to_text(InsightKind v);
std::string_view to_text(Severity v);

// Records, members in JSON key order.

struct CpuStats {
  float user = 0;    // percent of all cores
  float system = 0;  // percent of all cores
  float total = 0;   // percent of all cores
  std::vector<float> perCore;
  std::array<double, 3> load{};  // 1-, 5- and 15-minute load averages

  bool operator==(const CpuStats&) const = default;
};

struct MemoryStats {
  std::uint64_t total = 0;
  std::uint64_t used = 0;
  std::uint64_t app = 0;
  std::uint64_t wired = 0;
  std::uint64_t compressed = 0;
  std::uint64_t cached = 0;
  std::uint64_t free = 0;
  std::uint64_t swapUsed = 0;
  std::uint64_t swapTotal = 0;
  MemoryPressure pressure = MemoryPressure::normal;
  float pressurePct = 0;

  bool operator==(const MemoryStats&) const = default;
};

struct DiskStats {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  double readBps = 0;
  double writeBps = 0;
  std::uint64_t readTotal = 0;
  std::uint64_t writeTotal = 0;

  bool operator==(const DiskStats&) const = default;
};

struct NetworkStats {
  double inBps = 0;
  double outBps = 0;
  std::uint64_t inTotal = 0;
  std::uint64_t outTotal = 0;

  bool operator==(const NetworkStats&) const = default;
};

struct GpuStats {
  std::string name;
  float utilization = 0;  // percent
  std::uint64_t memoryUsed = 0;

  bool operator==(const GpuStats&) const = default;
};

struct PowerStats {
  float level = 0;  // percent
  bool charging = false;
  bool pluggedIn = false;
  float watts = 0;
  std::uint32_t cycleCount = 0;
  float health = 0;  // percent of design capacity
  std::optional<float> temperatureC;
  std::optional<std::uint32_t> minutesToEmpty;
  std::optional<std::uint32_t> minutesToFull;

  bool operator==(const PowerStats&) const = default;
};

struct FanReading {
  std::uint32_t index = 0;
  float rpm = 0;
  float min = 0;
  float max = 0;

  bool operator==(const FanReading&) const = default;
};

struct SensorSummary {
  std::optional<float> cpu;  // °C
  std::optional<float> gpu;
  std::optional<float> soc;
  std::optional<float> ssd;
  std::optional<float> battery;
  std::optional<std::pair<std::string, float>> hottest;  // part label, °C
  std::vector<FanReading> fans;
  std::uint64_t sensorCount = 0;

  bool operator==(const SensorSummary&) const = default;
};

struct SystemStats {
  CpuStats cpu;
  MemoryStats memory;
  DiskStats disk;
  NetworkStats network;
  std::optional<GpuStats> gpu;
  std::optional<PowerStats> power;
  ThermalState thermal = ThermalState::nominal;
  std::uint64_t uptimeSecs = 0;
  float appsWatts = 0;
  std::uint64_t processCount = 0;
  std::uint64_t approximateCount = 0;
  std::optional<SensorSummary> sensors;

  bool operator==(const SystemStats&) const = default;
};

struct PortUse {
  std::uint16_t port = 0;
  std::uint32_t connections = 0;  // established connections on the port

  bool operator==(const PortUse&) const = default;
};

struct Group {
  std::string id;
  GroupKind kind = GroupKind::app;
  std::string name;
  std::optional<std::string> subtitle;
  std::optional<std::string> iconPath;
  std::optional<std::string> tool;  // a SessionTool text, or "orphan"
  std::optional<std::string> projectPath;
  float cpu = 0;  // percent of one core, summed
  std::uint64_t memory = 0;
  float energyW = 0;
  double diskReadBps = 0;
  double diskWriteBps = 0;
  double netInBps = 0;
  double netOutBps = 0;
  std::uint64_t processCount = 0;
  std::vector<PortUse> ports;
  bool approximate = false;
  std::uint64_t ageSecs = 0;
  bool canQuit = false;
  // How many of its processes' storage and network counters could not be read: the rates above
  // leave them out, so with any such process they are not the group's whole figures.
  std::uint64_t ioUnmeasured = 0;

  bool operator==(const Group&) const = default;
};

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  std::uint64_t startTime = 0;  // seconds since the epoch
  std::string name;
  std::string command;  // at most 160 characters
  std::uint64_t memoryBytes = 0;
  float cpuPercent = 0;  // percent of one core
  ProcessKind kind = ProcessKind::other;
  bool orphaned = false;
  std::vector<PortUse> ports;
  bool ours = false;
  bool approximate = false;

  bool operator==(const ProcessInfo&) const = default;
};

struct SessionCost {
  std::uint64_t inputTokens = 0;
  std::uint64_t outputTokens = 0;
  std::uint64_t cacheReadTokens = 0;
  std::uint64_t cacheWriteTokens = 0;
  double usd = 0;
  std::uint32_t turns = 0;
  std::uint32_t toolCalls = 0;
  std::vector<std::string> models;
  bool incompletePricing = false;  // usd is a lower bound
  double usd24h = 0;
  std::uint32_t toolCalls24h = 0;

  bool operator==(const SessionCost&) const = default;
};

struct Session {
  std::string id;
  SessionTool tool = SessionTool::unknown;
  std::string name;
  std::optional<std::string> projectPath;
  std::optional<std::string> project;
  std::optional<std::string> gitBranch;
  std::optional<std::uint32_t> pid;
  std::optional<std::uint64_t> startTime;   // seconds since the epoch
  std::optional<std::uint64_t> startedAt;   // ms
  std::optional<std::uint64_t> lastActive;  // ms
  SessionState state = SessionState::idle;
  std::uint64_t memoryBytes = 0;
  float cpuPercent = 0;
  std::vector<ProcessInfo> processes;
  std::optional<SessionCost> cost;
  std::optional<std::string> entrypoint;
  std::vector<PortUse> ports;
  std::string verdict;

  bool operator==(const Session&) const = default;
};

struct InsightAction {
  std::string kind;    // "quit-group", "stop-group", "restart-group", "close-session", ...
  std::string label;   // the button's label
  std::string target;  // group id, session id, "orphans", "reclaimable" or "storage"
  std::uint64_t predictedBytes = 0;

  bool operator==(const InsightAction&) const = default;
};

struct Insight {
  std::string id;
  InsightKind kind = InsightKind::sustained_cpu;
  Severity severity = Severity::info;
  std::string title;
  std::string detail;
  std::string advice;
  std::optional<std::string> groupId;
  std::optional<std::string> iconPath;
  std::optional<InsightAction> action;
  std::vector<float> evidence;  // oldest first
  std::uint64_t firstSeen = 0;  // ms

  bool operator==(const Insight&) const = default;
};

struct Verdict {
  std::string level = "good";  // "good", "watch" or "act"
  std::string headline;
  std::string detail;
  std::uint64_t reclaimableBytes = 0;
  std::uint64_t reclaimableCount = 0;

  bool operator==(const Verdict&) const = default;
};

struct Frame {
  std::uint64_t t = 0;  // ms since the epoch
  SystemStats system;
  std::vector<Group> groups;
  std::vector<Session> sessions;
  std::vector<ProcessInfo> orphans;
  std::vector<Insight> insights;
  Verdict verdict;
  std::vector<std::string> warnings;
  float intervalSecs = 0;
  // The seconds the sample's rates stand for in the history: its rates times these are the bytes
  // it counted.
  double sampleSecs = 0;

  bool operator==(const Frame&) const = default;
};

}  // namespace brevolin
