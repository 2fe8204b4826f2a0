// Signals to other processes, made safe against pid reuse: a process is opened as a handle that
// stays bound to it, checked against the start time that was planned, and only then signalled.
#pragma once

#include <cstdint>

#include "platform/processes.h"
#include "platform/roots.h"
#include "util/unique_fd.h"

namespace brevolin {

enum class OpenResult { ok, gone, mismatch, refused };

struct SignalTarget {
  OpenResult result = OpenResult::gone;
  std::uint32_t pid = 0;
  UniqueFd handle;  // a pidfd; empty where the kernel has none (then the pid is re-checked)
};

// Opens pid for signalling when it still is the process that started at `start` (same_start).
// Refused: pid 0 or 1, our own process, a kernel thread, or a process that is not the user's
// account's (process_account: its real or its effective uid is another's).
SignalTarget open_signal_target(const Roots& roots, std::uint32_t pid, const ProcessStart& start);

// Sends sig to exactly that process (never to a process group). False when refused.
bool send_signal(const Roots& roots, const SignalTarget& target, const ProcessStart& start,
                 int sig);

// Whether the process still runs: an exited process (a zombie too) does not.
bool still_running(const Roots& roots, const SignalTarget& target, const ProcessStart& start);

}  // namespace brevolin
