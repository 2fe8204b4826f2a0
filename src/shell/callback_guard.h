// The edge between GLib's C callbacks and our C++: an exception that reached GLib's frames would
// end the program (memory running out while one request is served, say). It ends here instead,
// is reported, and the caller drops what it was doing, such as that one connection.
#pragma once

#include <cstdio>
#include <exception>

namespace brevolin {

// Runs `work`; false when it threw, after a line on standard error naming `what` it was doing.
template <class F>
bool guarded(const char* what, F&& work) noexcept {
  try {
    work();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Brevolin: %s failed: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "Brevolin: %s failed\n", what);
  }
  return false;
}

}  // namespace brevolin
