#include "audio/mixer_loop.h"

#include <chrono>
#include <thread>

#include "audio/mixer.h"

namespace brevolin {

void mixer_loop() {
  for (;;) {
    mixer_pass();
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace brevolin
