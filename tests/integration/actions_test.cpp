// An action end to end over the bridge: preview and perform a stop-port on a real listener,
// then find the record in the log and in actions.json.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "harness/listener.h"
#include "harness/program.h"

namespace brevolin::testing {
namespace {

using nlohmann::json;

TEST(Actions, StopPortEndToEnd) {
  Listener listener;
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  const std::string port = std::to_string(listener.port);
  const std::string args = json{{"kind", "stop-port"}, {"target", port}}.dump();

  InvokeResult preview = p.invoke("preview", args);
  ASSERT_TRUE(preview.ok) << preview.body;
  json plan = json::parse(preview.value);
  EXPECT_EQ(plan["title"], "Free port " + port + "?");
  EXPECT_EQ(plan["verb"], "Stop");
  ASSERT_EQ(plan["processes"].size(), 1u);
  EXPECT_EQ(plan["processes"][0]["pid"], listener.pid);
  EXPECT_EQ(plan["ports"], json::array({listener.port}));
  const std::string name = plan["processes"][0]["name"];

  InvokeResult performed = p.invoke("perform", args);
  ASSERT_TRUE(performed.ok) << performed.body;
  json outcome = json::parse(performed.value);
  EXPECT_EQ(outcome["outcomes"], json::parse(R"([{"pid":)" + std::to_string(listener.pid) +
                                             R"(,"result":"terminated"}])"));
  EXPECT_EQ(outcome["freedPorts"], json::array({listener.port}));
  EXPECT_EQ(outcome["settledMs"], 2500);
  EXPECT_EQ(outcome["summary"],
            "Stopped " + name + " on port " + port + ", port " + port + " free.");

  json log = json::parse(p.invoke("action_log").value);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["kind"], "stop-port");
  EXPECT_EQ(log[0]["target"], port);
  EXPECT_EQ(log[0]["summary"], outcome["summary"]);

  const std::string file = p.support_dir() + "/actions.json";
  EXPECT_EQ(json::parse(read_text(file)), log);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A refused plan answers its sentence and writes nothing.
  InvokeResult refused = p.invoke("perform", R"({"kind":"quit-group","target":"no such group"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "That app is no longer running");
  InvokeResult self =
      p.invoke("preview", json{{"kind", "stop-port"}, {"target", std::to_string(p.port())}}.dump());
  EXPECT_FALSE(self.ok);
  // The program's own port is its own, not the OS's.
  EXPECT_EQ(self.error, "Port " + std::to_string(p.port()) +
                            " is held by Brevolin itself. It can't be stopped from here.");
  EXPECT_EQ(json::parse(p.invoke("action_log").value).size(), 1u);
  EXPECT_EQ(p.stop(), 0);
}

}  // namespace
}  // namespace brevolin::testing
