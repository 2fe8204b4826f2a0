/*
 * Tests dispatch_command against a small CommandTable that the fixture fills with main, task and
 * deferred entries. Each call passes a name, JSON args, a window label and a reply callback, and
 * the fixture turns that callback into a future so a test can wait for answers given on other
 * threads. The tests check that names must match exactly and that main commands answer before
 * dispatch returns. They also check that task commands decode their args in the task, and that a
 * throw of any kind becomes a failed answer that is also written to stderr.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <new>
#include <stdexcept>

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
      // Joins the word argument with the window label, so word "hi" sent from window "window"
      // answers the JSON string "hi@window".
      return Answer::value("\"" + a.text("word") + "@" + std::string(c.window_label) + "\"");
    });
    table.task("slow", [](CommandContext&, const ArgReader& a) {
      // Reading n as an unsigned 64-bit value is the whole body, so a negative n fails the decode
      // and must come back as an error naming the argument and the command.
      a.unsigned64("n");
      return Answer::null();
    });
    // Throws std::bad_alloc, a std::logic_error carrying its message, or a plain int; the expected
    // bodies are "std::bad_alloc", that message and "unknown failure".
    const auto fail = [](const ArgReader& a) {
      if (a.text("how") == "memory") throw std::bad_alloc();
      if (a.text("how") == "fault") throw std::logic_error("no frame row 7");
      throw 7;
    };
    table.main("failing_main", [fail](CommandContext&, const ArgReader& a) {
      fail(a);
      return Answer::null();
    });
    table.task("failing_task", [fail](CommandContext&, const ArgReader& a) {
      fail(a);
      return Answer::null();
    });
    // The deferred body never calls its AnswerDone, so any answer it gets comes from the
    // dispatcher catching the throw.
    table.deferred("failing_deferred",
                   [fail](CommandContext&, const ArgReader& a, const AnswerDone&) { fail(a); });
  }

  std::future<Reply> call(const std::string& name, const std::string& args, bool* handled) {
    // Held by shared_ptr so the promise lives on when the reply arrives after this method returns;
    // a second set_value would throw, so each command must answer once.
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
  // Declared after shell and state so both are built before App takes them.
  App app{shell, state};
};

TEST_F(DispatcherTest, MainCommandsAnswerAtOnce) {
  bool handled = false;
  auto f = call("echo", R"({"word":"hi","extra":1})", &handled);
  EXPECT_TRUE(handled);
  // A zero wait that already finds the answer proves main commands reply inside dispatch_command.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  Reply r = f.get();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "\"hi@window\"");
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  // A case change, a leading or trailing space or a prefix must each leave the call unhandled.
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
  // The task may answer from another thread, so this waits for up to 5 s.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  Reply r = f.get();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body,
            "invalid args `n` for command `slow`: invalid value: integer `-1`, expected u64");
}

// A body that fails in a way it did not foresee still answers, wherever it runs, and the
// program goes on.
TEST_F(DispatcherTest, EveryCommandAnswersEvenWhenItsBodyFails) {
  const std::pair<const char*, const char*> hows[] = {
      {"memory", "std::bad_alloc"}, {"fault", "no frame row 7"}, {"other", "unknown failure"}};
  for (const char* name : {"failing_main", "failing_task", "failing_deferred"}) {
    for (const auto& [how, why] : hows) {
      bool handled = false;
      ::testing::internal::CaptureStderr();
      auto f = call(name, std::string(R"({"how":")") + how + "\"}", &handled);
      EXPECT_TRUE(handled);
      ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready) << name << how;
      const std::string err = ::testing::internal::GetCapturedStderr();
      Reply r = f.get();
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.body, std::string("command ") + name + " failed: " + why);
      EXPECT_NE(err.find(r.body), std::string::npos) << err;
    }
  }
}

TEST(CommandTable, ProgramTableHasTheWindowCommands) {
  for (auto name : {"frame", "theme", "open_window", "take_route", "hide_popover",
                    "title_bar_double_click", "quit_brevolin"})
    EXPECT_NE(command_table().find(name), nullptr) << name;
}

}  // namespace
}  // namespace brevolin
