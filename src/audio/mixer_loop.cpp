#include "audio/mixer_loop.h"

#include <chrono>
#include <thread>

namespace brevolin {

void mixer_loop() {
  for (;;) {
    // No app has a loudness setting until the mixer exists, so each pass has nothing to do.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace brevolin
