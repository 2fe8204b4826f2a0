// The update thread's body: a first check a minute after launch, then every twelve hours.
#pragma once

namespace brevolin {

struct App;

[[noreturn]] void update_loop(App& app);

}  // namespace brevolin
