#include "program/locked_sample.h"

#include <unistd.h>

#include "sampler/take_sample.h"

namespace brevolin {

Frame take_locked_sample(AppState& state, bool full, float interval_secs, bool first) {
  AccountNameCacheHolder names;
  Roots roots;
  std::uint32_t first_human_uid = 0;
  {
    std::lock_guard lock(state.inner.mutex);
    names = state.inner.value.account_names;
    roots = state.inner.value.process_sampler.roots;
    first_human_uid = state.inner.value.platform_facts.first_human_uid;
  }
  if (first) {
    std::vector<std::uint32_t> people;
    const auto own_uid = static_cast<std::uint32_t>(::getuid());
    for (std::uint32_t uid : process_owners(roots))
      if (uid != own_uid && uid >= first_human_uid) people.push_back(uid);
    names->look_up_noted(people);
  }
  Frame frame = take_sample_in_time(state.inner.mutex, state.inner.value, full, interval_secs);
  names->look_up_noted();
  return frame;
}

}  // namespace brevolin
