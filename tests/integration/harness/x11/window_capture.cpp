/*
 * Reads a window's pixels from an X server while catching X errors. While a capture runs,
 * g_expected points at its connection so the process-wide handler records that connection's first
 * error. Any other error fails the running test.
 */
#include "harness/x11/window_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

// Last: Xlib's names are macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brevolin::testing {
namespace {

// The capture under way: its display, and the first error that came for it.
struct Expected {
  Display* display = nullptr;
  int code = 0;
};

// The lock serialises captures because g_expected can point at only one capture.
std::mutex g_capturing;  // one capture at a time: the handler is the process's
std::atomic<Expected*> g_expected{nullptr};

std::string error_text(Display* display, int code) {
  char text[256] = "";
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

int on_x_error(Display* display, XErrorEvent* e) {
  if (Expected* expected = g_expected; expected && expected->display == display) {
    // Only the first error is kept, so `error` names the cause and not what followed it.
    if (expected->code == 0) expected->code = e->error_code;
    return 0;
  }
  // An error on any other connection fails the test, and returning lets the process go on.
  ADD_FAILURE() << "X error " << error_text(display, e->error_code) << " from request "
                << static_cast<int>(e->request_code) << "." << static_cast<int>(e->minor_code);
  return 0;
}

}  // namespace

void report_x_errors_as_failures() {
  static std::once_flag once;
  // call_once installs the handler once however many captures call this.
  std::call_once(once, [] { XSetErrorHandler(on_x_error); });
}

std::optional<WindowPicture> capture_window(const std::string& display, unsigned long window,
                                            int width, int height, std::string* error) {
  report_x_errors_as_failures();
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) {
    if (error) *error = "no display " + display;
    return std::nullopt;
  }
  std::optional<WindowPicture> out;
  {
    const std::lock_guard lock(g_capturing);
    Expected expected{connection};
    g_expected = &expected;
    XImage* image = XGetImage(connection, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // X errors can arrive asynchronously; XSync makes sure every error for this request has
    // reached the handler before g_expected is cleared.
    XSync(connection, False);
    g_expected = nullptr;
    if (image && expected.code == 0) {
      WindowPicture picture{width, height, {}};
      // Pixels go in row by row, so at(x, y) reads y * width + x; in a 4-wide picture, (1, 2) is
      // index 9.
      picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.pixels.push_back(XGetPixel(image, x, y));
      out = std::move(picture);
    }
    if (image) XDestroyImage(image);
    if (error) *error = expected.code ? error_text(connection, expected.code) : "";
  }
  XCloseDisplay(connection);
  return out;
}

}  // namespace brevolin::testing
