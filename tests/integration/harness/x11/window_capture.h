// What an X window shows, read back from its server, with X errors brought back to the test:
// Xlib's own handler ends the process on any error, and reading a window that is not mapped, or
// goes away meanwhile, gives one (BadMatch, BadWindow).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevolin::testing {

struct WindowPicture {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;  // row by row, as the server's visual has them
  unsigned long at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// From now on an X error of this process's (that no capture below expects) fails the running
// test instead of ending the process.
void report_x_errors_as_failures();

// The `width` × `height` pixels at the top left of `window` on `display` (":N"). None when the
// display can't be opened or the window can't be read now (not shown, or gone); the X error, if
// one came, goes to `error`. A window that is mapped again reads at the next try.
std::optional<WindowPicture> capture_window(const std::string& display, unsigned long window,
                                            int width, int height, std::string* error = nullptr);

}  // namespace brevolin::testing
