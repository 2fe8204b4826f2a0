/*
 * Maps each model enum to the lowercase text that the JSON form uses, with multiword names
 * hyphenated, so claude_code becomes "claude-code". Each switch returns from every enumerator it
 * lists. The return after each switch is reached only for a value outside those enumerators, such
 * as one cast from a raw integer, and it gives a fixed default instead of falling off the end.
 */
#include "sampler/frame.h"

namespace brevolin {

std::string_view to_text(MemoryPressure v) {
  switch (v) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::warning: return "warning";
    case MemoryPressure::critical: return "critical";
  }
  // An unlisted pressure value reads as normal.
  return "normal";
}

std::string_view to_text(ThermalState v) {
  switch (v) {
    case ThermalState::nominal: return "nominal";
    case ThermalState::fair: return "fair";
    case ThermalState::serious: return "serious";
    case ThermalState::critical: return "critical";
  }
  // An unlisted thermal value reads as nominal.
  return "nominal";
}

std::string_view to_text(GroupKind v) {
  switch (v) {
    case GroupKind::app: return "app";
    case GroupKind::ai: return "ai";
    case GroupKind::dev: return "dev";
    case GroupKind::cli: return "cli";
    case GroupKind::system: return "system";
  }
  // An unlisted group kind reads as app.
  return "app";
}

std::string_view to_text(SessionTool v) {
  switch (v) {
    case SessionTool::claude_code: return "claude-code";
    case SessionTool::claude_desktop: return "claude-desktop";
    case SessionTool::codex: return "codex";
    case SessionTool::cursor: return "cursor";
    case SessionTool::copilot: return "copilot";
    case SessionTool::gemini: return "gemini";
    case SessionTool::aider: return "aider";
    case SessionTool::windsurf: return "windsurf";
    case SessionTool::zed: return "zed";
    case SessionTool::ollama: return "ollama";
    case SessionTool::lm_studio: return "lm-studio";
    case SessionTool::mcp_server: return "mcp-server";
    case SessionTool::dev_server: return "dev-server";
    case SessionTool::unknown: return "unknown";
  }
  // An unlisted tool reads as unknown, the same text as the explicit unknown enumerator.
  return "unknown";
}

std::string_view to_text(SessionState v) {
  switch (v) {
    case SessionState::ghost: return "ghost";
    case SessionState::abandoned: return "abandoned";
    case SessionState::stale: return "stale";
    case SessionState::idle: return "idle";
    case SessionState::working: return "working";
  }
  // An unlisted session state falls back to idle, which is neither working nor one of the inactive
  // states.
  return "idle";
}

std::string_view to_text(ProcessKind v) {
  switch (v) {
    case ProcessKind::agent: return "agent";
    case ProcessKind::shell: return "shell";
    case ProcessKind::mcp_server: return "mcp-server";
    case ProcessKind::dev_server: return "dev-server";
    case ProcessKind::language_server: return "language-server";
    case ProcessKind::model_runner: return "model-runner";
    case ProcessKind::helper: return "helper";
    case ProcessKind::other: return "other";
  }
  // An unlisted process kind reads as other, the same text as the explicit catch-all.
  return "other";
}

std::string_view to_text(InsightKind v) {
  switch (v) {
    case InsightKind::sustained_cpu: return "sustained-cpu";
    case InsightKind::memory_growth: return "memory-growth";
    case InsightKind::disk_burst: return "disk-burst";
    case InsightKind::network_burst: return "network-burst";
    case InsightKind::memory_pressure: return "memory-pressure";
    case InsightKind::swap_heavy: return "swap-heavy";
    case InsightKind::low_disk: return "low-disk";
    case InsightKind::hot: return "hot";
    case InsightKind::idle_dev_server: return "idle-dev-server";
    case InsightKind::abandoned_session: return "abandoned-session";
    case InsightKind::orphans: return "orphans";
    case InsightKind::duplicate_mcp: return "duplicate-mcp";
    case InsightKind::battery_drain: return "battery-drain";
    case InsightKind::low_accessory_battery: return "low-accessory-battery";
  }
  // An unlisted insight kind falls back to the text of the first listed enumerator, sustained-cpu.
  return "sustained-cpu";
}

std::string_view to_text(Severity v) {
  switch (v) {
    case Severity::critical: return "critical";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
  }
  // An unlisted severity reads as info.
  return "info";
}

}  // namespace brevolin
