/*
 * Finds the unprivileged test user when running as root, switches a forked child to it, and hands
 * folders to it.
 */
#include "harness/test_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace brevolin::testing {

std::optional<TestUser> test_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* pw = ::getpwnam(kTestUser);
  if (!pw)
    throw std::runtime_error(std::string("running as root needs the user ") + kTestUser +
                             " (scripts/test.sh creates it: useradd --no-create-home " + kTestUser +
                             ")");
  return TestUser{pw->pw_uid, pw->pw_gid};
}

void become(const std::optional<TestUser>& user) {
  if (!user) return;
  // Groups and gid go first: once setuid drops root, the other two calls would be refused.
  if (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)
    _exit(126);
  ::prctl(PR_SET_DUMPABLE, 1);
}

void give_to_test_user(const std::string& path) {
  const auto user = test_user();
  if (!user) return;
  namespace fs = std::filesystem;
  ::lchown(path.c_str(), user->uid, user->gid);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    ::lchown(it->path().c_str(), user->uid, user->gid);
}

}  // namespace brevolin::testing
