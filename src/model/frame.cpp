/*
 * Maps each frame enumeration to its JSON text through one shared lookup: each to_text passes its
 * texts, in enumeration order, and the enumeration's final value to text_of. The static_assert
 * there ties the array's length to that final value, so a value added without its text, or an
 * extra text, stops the build.
 */
#include "model/frame.h"

#include <array>
#include <cstddef>

namespace brevolin {
namespace {

// Texts in enumeration order; `Last` is the final value, so a value added without its text
// fails to compile.
template <auto Last, std::size_t N>
std::string_view text_of(const std::array<std::string_view, N>& texts, decltype(Last) v) {
  // For example, MemoryPressure::critical is 2, so its array must hold exactly 3 texts.
  static_assert(static_cast<std::size_t>(Last) + 1 == N);
  const auto i = static_cast<std::size_t>(v);
  // A value past the last one, such as 7 cast to MemoryPressure, falls back to the last text,
  // "critical", instead of reading past the array.
  return i < N ? texts[i] : texts[N - 1];
}

using T = std::string_view;

}  // namespace

std::string_view to_text(MemoryPressure v) {
  // The check counts texts but not their order, so each array must list its texts in the same
  // order as the enumeration's values.
  return text_of<MemoryPressure::critical>(std::array{T("normal"), T("warning"), T("critical")}, v);
}

std::string_view to_text(ThermalState v) {
  return text_of<ThermalState::critical>(
      std::array{T("nominal"), T("fair"), T("serious"), T("critical")}, v);
}

std::string_view to_text(GroupKind v) {
  return text_of<GroupKind::system>(std::array{T("app"), T("ai"), T("dev"), T("cli"), T("system")},
                                    v);
}

std::string_view to_text(SessionTool v) {
  return text_of<SessionTool::unknown>(
      std::array{T("claude-code"), T("claude-desktop"), T("codex"), T("cursor"), T("copilot"),
                 T("gemini"), T("aider"), T("windsurf"), T("zed"), T("ollama"), T("lm-studio"),
                 T("mcp-server"), T("dev-server"), T("unknown")},
      v);
}

std::string_view to_text(SessionState v) {
  return text_of<SessionState::working>(
      std::array{T("ghost"), T("abandoned"), T("stale"), T("idle"), T("working")}, v);
}

std::string_view to_text(ProcessKind v) {
  return text_of<ProcessKind::other>(
      std::array{T("agent"), T("shell"), T("mcp-server"), T("dev-server"), T("language-server"),
                 T("model-runner"), T("helper"), T("other")},
      v);
}

std::string_view to_text(InsightKind v) {
  return text_of<InsightKind::low_accessory_battery>(
      std::array{T("sustained-cpu"), T("memory-growth"), T("disk-burst"), T("network-burst"),
                 T("memory-pressure"), T("swap-heavy"), T("low-disk"), T("hot"),
                 T("idle-dev-server"), T("abandoned-session"), T("orphans"), T("duplicate-mcp"),
                 T("battery-drain"), T("low-accessory-battery")},
      v);
}

std::string_view to_text(Severity v) {
  return text_of<Severity::info>(std::array{T("critical"), T("warning"), T("info")}, v);
}

}  // namespace brevolin
