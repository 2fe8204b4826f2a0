// The sampler thread's body: one tick per interval, for the life of the process.
#pragma once

namespace brevolin {

struct App;

[[noreturn]] void sampler_loop(App& app);

}  // namespace brevolin
