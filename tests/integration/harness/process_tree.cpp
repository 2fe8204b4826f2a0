#include "harness/process_tree.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace brevolin::testing {
namespace {

namespace fs = std::filesystem;

struct Stat {
  std::string command;
  uid_t owner = 0;
  char state = 0;
  pid_t parent = 0, group = 0, session = 0;
};

// "pid (command) state parent group session …": the command may hold spaces and parentheses.
std::optional<Stat> read_stat(const fs::path& dir) {
  std::ifstream in(dir / "stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  Stat out;
  if (open == std::string::npos || close == std::string::npos ||
      std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &out.state, &out.parent, &out.group,
                  &out.session) != 4)
    return std::nullopt;
  out.command = stat.substr(open + 1, close - open - 1);
  struct stat dir_stat {};
  if (::stat(dir.c_str(), &dir_stat) != 0) return std::nullopt;
  out.owner = dir_stat.st_uid;
  return out;
}

// Every process /proc lists, by pid.
std::map<pid_t, Stat> process_table() {
  std::map<pid_t, Stat> table;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e.path().filename().c_str()));
    if (pid <= 0) continue;
    if (auto stat = read_stat(e.path())) table[pid] = std::move(*stat);
  }
  return table;
}

// The members of `group` in this session that have not ended; those that ended and are
// children of this process (the leader, or any when this process is a subreaper) are reaped.
std::vector<pid_t> living_members(pid_t group) {
  std::vector<pid_t> out;
  const pid_t session = ::getsid(0);
  for (const auto& [pid, stat] : process_table()) {
    if (stat.group != group || stat.session != session) continue;
    // A zombie holds no files; one whose parent never reaps it stays one.
    if (stat.state == 'Z' || stat.state == 'X')
      ::waitpid(pid, nullptr, WNOHANG);
    else
      out.push_back(pid);
  }
  return out;
}

}  // namespace

std::vector<pid_t> descendants(pid_t parent, std::string_view prefix) {
  std::map<pid_t, Stat> table = process_table();
  std::vector<pid_t> out;
  for (const auto& [pid, row] : table) {
    if (!row.command.starts_with(prefix)) continue;
    for (pid_t up = row.parent; up > 1 && table.count(up); up = table[up].parent)
      if (up == parent) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

std::vector<pid_t> processes_of(uid_t owner, std::string_view prefix) {
  std::vector<pid_t> out;
  for (const auto& [pid, row] : process_table())
    if (row.owner == owner && row.command.starts_with(prefix)) out.push_back(pid);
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

bool end_process_group(pid_t leader, std::chrono::milliseconds limit) {
  if (leader <= 0) return true;
  const auto end = std::chrono::steady_clock::now() + limit;
  // Only a group of this session is ours: once the leader is reaped and the group is empty, its
  // number may name someone else's.
  if (!living_members(leader).empty()) ::kill(-leader, SIGKILL);
  while (!living_members(leader).empty()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace brevolin::testing
