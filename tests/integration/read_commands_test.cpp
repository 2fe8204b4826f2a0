// The read-side and desktop commands answered by the real program over its bridge.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "harness/listener.h"
#include "harness/program.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A failed answer is recorded here and returns a null json rather than parsing an error body, so
// the caller's own checks fail instead of the test throwing.
json value_of(Program& p, const std::string& command, const std::string& args = "{}") {
  InvokeResult r = p.invoke(command, args);
  EXPECT_TRUE(r.ok) << command << " " << args << ": " << r.body;
  return r.ok ? json::parse(r.value) : json();
}

// Polls up to 200 times, 25 ms apart (5 seconds), since opening happens after the command has been
// answered.
bool opened_contains(Program& p, const std::string& what) {
  for (int i = 0; i < 200; ++i) {
    auto all = p.opened();
    if (std::find(all.begin(), all.end(), what) != all.end()) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

TEST(ReadCommands, AnswerOverTheBridge) {
  // A listening process of this test, expected among the ports as stoppable, unlike the program's
  // own bridge.
  Listener listener;
  ProgramOptions options;
  // Downloads must exist for save_image; shop/readme.txt gives reveal and app_icon a real path.
  options.files["Downloads/.keep"] = "";
  options.files["shop/readme.txt"] = "x";
  Program p(options);
  ASSERT_TRUE(p.wait_for_frame());

  json history = value_of(p, "history", R"({"range":"5m"})");
  ASSERT_TRUE(history.is_array());
  ASSERT_FALSE(history.empty());
  // Each history point has 26 fields.
  EXPECT_EQ(history[0].size(), 26u);
  // Each point says the seconds its rates were measured over.
  EXPECT_GT(history[0]["seconds"].get<double>(), 0.0);
  EXPECT_TRUE(value_of(p, "usage", R"({"range":"today"})").is_array());
  json totals = value_of(p, "totals");
  // Six totals, and written_today answers the same value as their diskWrittenToday.
  EXPECT_EQ(totals.size(), 6u);
  EXPECT_EQ(value_of(p, "written_today"), totals["diskWrittenToday"]);
  EXPECT_TRUE(value_of(p, "sparks", R"({"n":90})").is_object());
  // An unknown group answers with empty series and an empty list, not with an error.
  EXPECT_EQ(value_of(p, "group_series", R"({"id":"no such group"})"),
            json::parse(R"({"t":[],"cpu":[],"memory":[]})"));
  EXPECT_EQ(value_of(p, "group_processes", R"({"id":"no such group"})"), json::array());
  json sensors = value_of(p, "sensors");
  EXPECT_TRUE(sensors["parts"].is_array());
  EXPECT_TRUE(sensors["sensors"].is_array());
  EXPECT_EQ(value_of(p, "bluetooth", R"({"refresh":false})"),
            json::parse(R"({"powered":null,"devices":[]})"));
  // A negative n is rejected, and the error starts with the command's standard invalid-args
  // prefix.
  EXPECT_EQ(
      p.invoke("sparks", R"({"n":-1})").error.rfind("invalid args `n` for command `sparks`: ", 0),
      0u);

  // Our own bridge is listed but never offered to stop; the child is.
  json ports = value_of(p, "ports");
  bool saw_child = false, saw_bridge = false;
  for (const json& row : ports) {
    // Rows match on both pid and port, so another port of the same process is not taken for it.
    if (row["pid"] == listener.pid && row["port"] == listener.port) {
      saw_child = true;
      EXPECT_TRUE(row["canStop"].get<bool>());
    }
    if (row["pid"] == p.pid() && row["port"] == p.port()) {
      saw_bridge = true;
      EXPECT_FALSE(row["canStop"].get<bool>());
    }
  }
  EXPECT_TRUE(saw_child) << ports.dump();
  EXPECT_TRUE(saw_bridge) << ports.dump();

  // Plain http and a URL with a space are both refused; https with a query is accepted and handed
  // on unchanged.
  EXPECT_EQ(p.invoke("open_link", R"({"url":"http://example.com"})").error,
            "Only web and email links can be opened");
  EXPECT_EQ(p.invoke("open_link", R"({"url":"https://example.com/a b"})").error,
            "Only web and email links can be opened");
  ASSERT_TRUE(p.invoke("open_link", R"({"url":"https://example.com/?q=1"})").ok);
  EXPECT_TRUE(opened_contains(p, "https://example.com/?q=1"));

  EXPECT_EQ(p.invoke("reveal", json{{"path", p.home() + "/gone"}}.dump()).error,
            "That file no longer exists");
  ASSERT_TRUE(p.invoke("reveal", json{{"path", p.home() + "/shop/readme.txt"}}.dump()).ok);
  EXPECT_TRUE(opened_contains(p, p.home() + "/shop"));

  InvokeResult saved =
      p.invoke("save_image", R"({"base64Png":"data:image/png;base64,QUJD","name":"../Card 1"})");
  ASSERT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(json::parse(saved.value), p.home() + "/Downloads/Card 1.png");
  EXPECT_EQ(read_text(p.home() + "/Downloads/Card 1.png"), "ABC");
  EXPECT_TRUE(opened_contains(p, p.home() + "/Downloads"));
  // Three base64 characters are not a whole group of four, so decoding fails on padding.
  EXPECT_EQ(p.invoke("save_image", R"({"base64Png":"QUJ","name":"x"})").error, "Invalid padding");

  // Off the desktop no browser can be opened for the window: the page is told so.
  EXPECT_EQ(p.invoke("open_window").error,
            "No web browser on this computer opened Brevolin's window.");

  InvokeResult icon = p.invoke("app_icon", json{{"path", p.home() + "/shop"}}.dump());
  ASSERT_TRUE(icon.ok);
  // Asking twice for the same path gives the same answer.
  EXPECT_EQ(p.invoke("app_icon", json{{"path", p.home() + "/shop"}}.dump()).value, icon.value);
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace brevolin::testing
