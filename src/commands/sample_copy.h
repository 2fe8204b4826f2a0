// What the port and action reads need of the last full sample, copied under `inner` and read
// after it is released: the socket tables, the processes' descriptors and the account names
// they look up (which may wait on a directory service) then hold up neither the sampler nor,
// run as tasks, the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/raw_process.h"
#include "platform/accounts.h"
#include "platform/platform_facts.h"
#include "platform/roots.h"

namespace brevolin {

struct App;

struct SampleCopy {
  std::vector<RawProcess> raw_processes;
  std::unordered_map<std::int32_t, std::string> process_groups;  // pid → group id
  Roots roots;
  PlatformFacts platform_facts;
  AccountNameCacheHolder account_names;  // used with no lock held
};

SampleCopy copy_sample(App& app);

}  // namespace brevolin
