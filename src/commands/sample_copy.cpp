/*
 * Holds inner's mutex only while the fields are copied; it is released when copy_sample returns,
 * before any caller reads the copy.
 */
#include "commands/sample_copy.h"

#include <mutex>

#include "program/app.h"
#include "program/app_state.h"

namespace brevolin {

SampleCopy copy_sample(App& app) {
  std::lock_guard lock(app.state.inner.mutex);
  const SamplerState& s = app.state.inner.value;
  return SampleCopy{s.raw_processes, s.process_groups, s.roots, s.platform_facts, s.account_names};
}

}  // namespace brevolin
