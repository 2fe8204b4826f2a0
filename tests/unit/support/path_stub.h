// Stand-in programs on a PATH of their own that record the arguments they were started with,
// and the environment changes a test needs around them.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brevolin::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each stub writes one line per argument, then a line "--", to `<dir>/<name>.log` (the last run's).
class PathStubs {
 public:
  explicit PathStubs(std::string dir) : dir_(std::move(dir)), path_("PATH", dir_) {}

  // `then` is shell text run after the arguments are recorded (an exit status, some output).
  void add(const std::string& name, const std::string& then = "") {
    const std::string file = dir_ + "/" + name;
    const std::string part = "'" + log(name) + "'.$$";
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << part
                        << "\necho -- >> " << part << "\n/bin/mv " << part << " '" << log(name)
                        << "'\n"
                        << then;
    chmod(file.c_str(), 0755);
  }

  std::string log(const std::string& name) const { return dir_ + "/" + name + ".log"; }

  // The recorded lines once the stub has run (it is started detached), or none after 10 s.
  std::optional<std::vector<std::string>> wait_for(const std::string& name) const {
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(log(name));
      if (in) {
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

 private:
  std::string dir_;
  ScopedEnv path_;
};

}  // namespace brevolin::testing
