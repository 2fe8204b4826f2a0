#include "app/startup_migration.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace brevolin {
namespace {

std::string below(const std::string& base, const std::string& rest) {
  if (!base.empty() && base.back() == '/') return base + rest;
  if (base.empty()) return rest;
  return base + "/" + rest;
}

}  // namespace

std::string home_base() {
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

void migrate_support_dir(const std::string& base) {
  std::string old_dir = below(base, "Library/Application Support/app.quenlo.desktop");
  std::string new_dir = below(base, "Library/Application Support/app.brevolin.desktop");
  struct stat st {};
  if (stat(old_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (lstat(new_dir.c_str(), &st) == 0) return;
  std::rename(old_dir.c_str(), new_dir.c_str());
}

void replace_launch_agents(const std::string& base, const std::function<void()>& register_login_item) {
  std::string old_agent = below(base, "Library/LaunchAgents/app.quenlo.desktop.plist");
  std::string agent = below(base, "Library/LaunchAgents/app.brevolin.desktop.plist");
  struct stat st {};
  bool old_existed = lstat(old_agent.c_str(), &st) == 0;
  if (old_existed) unlink(old_agent.c_str());
  bool deleted = lstat(agent.c_str(), &st) == 0 && unlink(agent.c_str()) == 0;
  if (old_existed || deleted) register_login_item();
}

}  // namespace brevolin
