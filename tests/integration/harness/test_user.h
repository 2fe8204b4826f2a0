// Ownership decides what Brevolin counts as the OS's (every process of a system user is), so
// when the tests run as root the program and the children it should see as the user's run as
// an unprivileged user of their own, "brevolin-test" (scripts/test.sh creates it).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace brevolin::testing {

inline constexpr const char* kTestUser = "brevolin-test";

struct TestUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// None when the tests do not run as root; throws when they do and the user is missing.
std::optional<TestUser> test_user();

// In a forked child: becomes `user` (from test_user(), looked up before the fork) when there
// is one, and stays readable in /proc for a program of that user (changing ids would make the
// child undumpable). Ends the child on failure.
void become(const std::optional<TestUser>& user);

// Hands a folder and everything below it to the test user when there is one.
void give_to_test_user(const std::string& path);

}  // namespace brevolin::testing
