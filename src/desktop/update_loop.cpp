#include "desktop/update_loop.h"

#include <chrono>
#include <thread>

namespace brevolin {

void update_loop(App&) {
  std::this_thread::sleep_for(std::chrono::seconds(60));
  for (;;) {
    // The check itself arrives with the updater.
    std::this_thread::sleep_for(std::chrono::seconds(43'200));
  }
}

}  // namespace brevolin
