// A private directory under /tmp for one test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brevolin::testing {

// Each test gets its own fresh directory, and the destructor deletes it along with everything
// inside.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/brevolin-test-XXXXXX";
    // mkdtemp replaces the trailing X's of tmpl in place and creates the directory, so tmpl must
    // be a writable array rather than a string literal.
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    // Reads the whole file as raw bytes; a missing file yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
};

}  // namespace brevolin::testing
