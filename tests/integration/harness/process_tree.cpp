#include "harness/process_tree.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace brevolin::testing {

std::vector<pid_t> descendants(pid_t parent, std::string_view prefix) {
  namespace fs = std::filesystem;
  std::map<pid_t, std::pair<pid_t, std::string>> table;  // pid: its parent, its command
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    if (pid <= 0) continue;
    std::ifstream in(e.path() / "stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // "pid (command) state parent …": the command may hold spaces and parentheses.
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
      continue;
    table[pid] = {static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)),
                  stat.substr(open + 1, close - open - 1)};
  }
  std::vector<pid_t> out;
  for (const auto& [pid, row] : table) {
    if (!row.second.starts_with(prefix)) continue;
    for (pid_t up = row.first; up > 1 && table.count(up); up = table[up].first)
      if (up == parent) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

std::optional<int> reap(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace brevolin::testing
