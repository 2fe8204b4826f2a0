#include "update/update_loop.h"

#include <chrono>
#include <thread>

#include "update/update_check.h"

namespace brevolin {

void update_loop(App& app) {
  // sleep_for resumes after a signal for the time that is left.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  for (;;) {
    check_for_update(app);
    std::this_thread::sleep_for(std::chrono::seconds(43'200));
  }
}

}  // namespace brevolin
