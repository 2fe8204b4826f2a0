// An X server of the test's own, on a display number it reports; stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace brevolin::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }
  // Whether the server still runs and its socket file, which a program looks for, is there.
  bool reachable() const;

 private:
  bool start(int number);

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace brevolin::testing
