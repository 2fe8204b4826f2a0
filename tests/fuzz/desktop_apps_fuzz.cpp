// Any bytes as a desktop entry and as a control-group path: the parsers must answer without
// crashing, and every app-unit candidate must be non-empty.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/desktop_apps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const brevolin::DesktopEntry entry = brevolin::parse_desktop_entry(text);
  if (entry.icon && entry.icon->empty()) std::abort();
  for (const std::string& id : brevolin::app_unit_candidates(text)) {
    if (id.empty()) std::abort();
  }
  brevolin::in_system_cgroup(text, {"system.slice", "init.scope"});
  return 0;
}
