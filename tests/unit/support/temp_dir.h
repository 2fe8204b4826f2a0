// A private scratch folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brevolin::testing {

struct TempDir {
  std::string path;  // empty when no folder could be made

  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brevolin-test-XXXXXX").string();
    path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& rel) const { return path + "/" + rel; }
  std::string operator/(const std::string& rel) const { return file(rel); }

  // Writes (or appends to) a file below the folder, creating its parent folders; its full path.
  std::string write(const std::string& rel, const std::string& bytes, bool append = false) const {
    const std::string full = file(rel);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << bytes;
    return full;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(file(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(file(rel)); }
};

}  // namespace brevolin::testing
