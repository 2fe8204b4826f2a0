// What grouping needs to know about this machine: the OS's paths and users from the platform
// table, and each process's desktop app from the control group the process table read.
#pragma once

#include "engine/grouping.h"
#include "platform/accounts.h"
#include "platform/desktop_apps.h"
#include "platform/platform_facts.h"
#include "sampler/process_table.h"

namespace brevolin {

// The result refers to its arguments: build it for one sample and drop it with the sample.
// Account names are only read from `names`, never looked up: the sample holds the sampler's lock.
GroupingFacts linux_grouping_facts(const PlatformFacts& facts, const DesktopApps& apps,
                                   const ProcessSamplerState& processes, AccountNameCache& names);

}  // namespace brevolin
