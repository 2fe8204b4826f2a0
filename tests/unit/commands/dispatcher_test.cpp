#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <future>

#include "../support/fake_shell.h"
#include "commands/command_table.h"
#include "program/app.h"
#include "program/app_state.h"

namespace brevolin {
namespace {

struct Reply {
  bool ok;
  std::string body;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    table.main("echo", [](CommandContext& c, const ArgReader& a) {
      return Answer::value("\"" + a.text("word") + "@" + std::string(c.window_label) + "\"");
    });
    table.task("slow", [](CommandContext&, const ArgReader& a) {
      a.unsigned64("n");
      return Answer::null();
    });
  }

  std::future<Reply> call(const std::string& name, const std::string& args, bool* handled) {
    auto promise = std::make_shared<std::promise<Reply>>();
    CommandCall c{name, args, "window", [promise](bool ok, std::string body) {
                    promise->set_value({ok, body});
                  }};
    *handled = dispatch_command(app, table, c);
    return promise->get_future();
  }

  CommandTable table;
  AppState state;
  testing::FakeShell shell;
  App app{shell, state};
};

TEST_F(DispatcherTest, MainCommandsAnswerAtOnce) {
  bool handled = false;
  auto f = call("echo", R"({"word":"hi","extra":1})", &handled);
  EXPECT_TRUE(handled);
  ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  Reply r = f.get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "\"hi@window\"");
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  for (std::string name : {"Echo", "echo ", " echo", "ech"}) {
    bool handled = true;
    call(name, "{}", &handled);
    EXPECT_FALSE(handled) << name;
  }
}

TEST_F(DispatcherTest, TaskCommandsDecodeInTheTask) {
  bool handled = false;
  auto f = call("slow", R"({"n":-1})", &handled);
  EXPECT_TRUE(handled);
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  Reply r = f.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `n` for command `slow`: invalid value: integer `-1`, expected u64");
}

TEST(CommandTable, ProgramTableHasTheWindowCommands) {
  for (auto name : {"frame", "theme", "open_window", "take_route", "hide_popover",
                    "title_bar_double_click", "quit_brevolin"})
    EXPECT_NE(command_table().find(name), nullptr) << name;
}

}  // namespace
}  // namespace brevolin
