// The mixer thread's body: keeps the per-app loudness taps in line, every second.
#pragma once

namespace brevolin {

[[noreturn]] void mixer_loop();

}  // namespace brevolin
