#include "app/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fake_shell.h"
#include "program/app.h"
#include "program/app_state.h"

namespace brevolin {
namespace {

// A worker that cannot start stops the start-up there and ends the program through the shell
// (exit code 1), never with the threads that did start still running into torn-down state.
TEST(StartThreads, AFailedStartEndsTheProgramInOrder) {
  for (int failing = 0; failing <= 4; ++failing) {
    testing::FakeShell shell;
    AppState state;
    App app{shell, state};
    std::vector<std::string> started;
    const bool ok =
        start_threads(app, [&](std::string_view name, std::string_view, std::function<void()>) {
          if (static_cast<int>(started.size()) == failing) return false;
          started.emplace_back(name);
          return true;
        });
    EXPECT_EQ(ok, failing == 4) << failing;
    EXPECT_EQ(started.size(), static_cast<std::size_t>(failing));
    const std::vector<std::string> exit_one{"exit 1"};
    EXPECT_EQ(shell.calls, failing == 4 ? std::vector<std::string>{} : exit_one) << failing;
  }
}

}  // namespace
}  // namespace brevolin
