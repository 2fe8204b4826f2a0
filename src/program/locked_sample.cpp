/*
 * Copies the name cache holder, the roots and, on the first sample, the platform facts under a
 * brief hold of `inner`, queues the person accounts found among process owners with the name cache
 * outside the lock, then samples.
 */
#include "program/locked_sample.h"

#include <unistd.h>

#include "sampler/take_sample.h"

namespace brevolin {

Frame take_locked_sample(AppState& state, bool full, float interval_secs, bool first) {
  AccountNameCacheHolder names;
  Roots roots;
  PlatformFacts owners;
  {
    std::lock_guard lock(state.inner.mutex);
    names = state.inner.value.account_names;
    roots = state.inner.value.process_sampler.roots;
    if (first) owners = state.inner.value.platform_facts;
  }
  // Only accounts classed as a person are queued, so system accounts never wait on the account
  // database.
  if (first) {
    std::vector<std::uint32_t> people;
    const auto own_uid = static_cast<std::uint32_t>(::getuid());
    for (std::uint32_t uid : process_owners(roots))
      if (account_owner(uid, own_uid, owners) == Owner::person) people.push_back(uid);
    names->ask(people);
  }
  return take_sample_in_time(state.inner.mutex, state.inner.value, full, interval_secs);
}

}  // namespace brevolin
