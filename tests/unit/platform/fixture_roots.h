// Roots pointing at one of the fixture machines under tests/fixtures, and scratch trees that a
// test writes itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/roots.h"

namespace brevolin::testing {

inline Roots fixture_roots(const std::string& machine) {
  const std::string base = std::string(BREVOLIN_FIXTURES) + "/" + machine;
  Roots r;
  r.proc = base + "/proc";
  r.sys = base + "/sys";
  r.etc = base + "/etc";
  r.dev = base + "/dev";
  r.run = base + "/run";
  r.share = base + "/share";
  r.home = base + "/home";
  return r;
}

// A fresh folder of this process's own (tests run in parallel, and several checkouts may run
// theirs at once), removed again at the end of the test.
class ScratchTree {
 public:
  explicit ScratchTree(const std::string& name)
      : root_(std::filesystem::path(::testing::TempDir()) /
              ("brevolin-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ScratchTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string str() const { return root_.string(); }

  // Writes `text` to `rel`, creating its folders; replaces what was there.
  void put(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::trunc) << text;
  }
  void remove(const std::string& rel) const { std::filesystem::remove(root_ / rel); }

 private:
  std::filesystem::path root_;
};

}  // namespace brevolin::testing
