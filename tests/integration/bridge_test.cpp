// The web host's contract, checked against the real program over loopback HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "context/asset_table.h"
#include "harness/program.h"

namespace brevolin::testing {
namespace {

using namespace std::chrono_literals;

TEST(Bridge, FileIsPrivateAndGoneAtExit) {
  Program p;
  struct stat dir {
  }, file{};
  ASSERT_EQ(stat(p.runtime_dir().c_str(), &dir), 0);
  ASSERT_EQ(stat((p.runtime_dir() + "/bridge.json").c_str(), &file), 0);
  // Masking st_mode with 0777 drops the file-type bits, so a directory and a regular file both
  // compare against bare permission values.
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(p.token().size(), 64u);
  // The file's removal is checked only after a stop that reports exit code 0, that is, on the
  // clean way out.
  EXPECT_EQ(p.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(p.runtime_dir() + "/bridge.json"));
}

// The token reaches the page through a file only its owner can read, never through argv or the
// program's output.
TEST(Bridge, TokenNeverInArgumentsOrOutput) {
  Program p;
  ASSERT_TRUE(p.wait_for_frame());
  // The main window opened at start-up (first run): through the launch file, not a URL argument.
  auto opened = p.wait_opened();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened[0], "file://" + p.runtime_dir() + "/launch.html");
  std::string launch = read_text(p.runtime_dir() + "/launch.html");
  // The token rides in the URL's fragment inside launch.html, so the path and query the page is
  // served under do not carry it.
  EXPECT_NE(launch.find("/index.html?surface=window#token=" + p.token()), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((p.runtime_dir() + "/launch.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // /proc/<pid>/cmdline holds every argument separated by NUL bytes, so one find over the whole
  // text covers all of them.
  std::string cmdline = read_text("/proc/" + std::to_string(p.pid()) + "/cmdline");
  EXPECT_EQ(cmdline.find(p.token()), std::string::npos);
  EXPECT_EQ(p.stop(), 0);
  // Output is searched after stop(), when the program has ended.
  EXPECT_EQ(p.output().find(p.token()), std::string::npos);
  // Without a display the person is told where the launch page is.
  EXPECT_NE(p.output().find("file://" + p.runtime_dir() + "/launch.html"), std::string::npos)
      << p.output();
}

TEST(Bridge, AnswersAndDispatcherTexts) {
  Program p;
  struct Case {
    std::string command, args;
    bool ok;
    std::string text;  // the value when ok, the error otherwise
  };
  // Command names come from the path after URL decoding: "frame%20" becomes "frame " and the error
  // reads "frame  not found" with two spaces. The first take_route gives "welcome" and the second
  // null, so a route is handed out once.
  const Case cases[] = {
      {"take_route", "", true, "\"welcome\""},
      {"take_route", "{}", true, "null"},
      {"Frame", "{}", false, "Command Frame not found"},
      {"frame%20", "{}", false, "Command frame  not found"},
      {"open_window", R"({"route":5})", false,
       "invalid args `route` for command `open_window`: invalid type: integer `5`, expected a "
       "string"},
      {"snooze_insight", R"({"hours":1})", false,
       "invalid args `id` for command `snooze_insight`: command snooze_insight missing required "
       "key id"},
      {"snooze_insight", R"({"id":"x","hours":-1})", false,
       "invalid args `hours` for command `snooze_insight`: invalid value: integer `-1`, expected "
       "u64"},
      {"snooze_insight", R"({"id":"x","hours":1.5})", false,
       "invalid args `hours` for command `snooze_insight`: invalid type: floating point `1.5`, "
       "expected u64"},
      {"set_config", "{}", false,
       "invalid args `config` for command `set_config`: command set_config missing required key "
       "config"},
  };
  // A dispatcher failure still answers HTTP 200; ok decides whether value or error is the field
  // compared with the case's text.
  for (const auto& c : cases) {
    auto r = p.invoke(c.command, c.args);
    EXPECT_EQ(r.status, 200) << c.command;
    EXPECT_EQ(r.ok, c.ok) << c.command << " " << r.body;
    EXPECT_EQ(c.ok ? r.value : r.error, c.text) << c.command;
  }
  // Dark until the first tick applies the appearance; with no desktop preference, light.
  ASSERT_TRUE(p.wait_for_frame());
  EXPECT_EQ(p.invoke("theme").value, "\"light\"");
  // The command's value is itself JSON text, so it is parsed a second time to reach its fields.
  auto machine = nlohmann::json::parse(p.invoke("machine").value);
  EXPECT_GE(machine["cores"].get<int>(), 1);
  EXPECT_TRUE(machine["hasBattery"].is_boolean());
  // Linux has no per-process energy counter: the page must not draw its zeros as measured.
  EXPECT_EQ(machine["energyPerProcess"], false);
  EXPECT_EQ(machine["supportDir"], p.support_dir());
  auto config = nlohmann::json::parse(p.invoke("get_config").value);
  EXPECT_EQ(config["fastSecs"], 2);
}

// Every refused call must leave the settings at their defaults and must not create the support
// folder; the last call shows that the same body, properly sent, does change them.
TEST(Bridge, RefusalsChangeNothing) {
  Program p;
  const std::string config = R"({"config":{"onboarded":true,"fastSecs":9}})";
  const std::string good_host = "127.0.0.1:" + std::to_string(p.port());
  struct Case {
    const char* what;
    std::string method, path;
    httplib::Headers headers;
    std::string body, content_type;
    int status;
  };
  const std::vector<Case> cases = {
      {"no token", "POST", "/api/invoke/set_config", {}, config, "application/json", 401},
      {"wrong token",
       "POST",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", std::string(64, 'a')}},
       config,
       "application/json",
       401},
      {"foreign host",
       "POST",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}, {"Host", "evil.example:" + std::to_string(p.port())}},
       config,
       "application/json",
       403},
      {"foreign origin",
       "POST",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}, {"Origin", "http://evil.example"}},
       config,
       "application/json",
       403},
      {"GET on invoke",
       "GET",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}},
       "",
       "",
       405},
      {"PUT on invoke",
       "PUT",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}},
       config,
       "application/json",
       405},
      {"form body",
       "POST",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}},
       config,
       "application/x-www-form-urlencoded",
       415},
      {"not an object",
       "POST",
       "/api/invoke/set_config",
       {{"X-Brevolin-Token", p.token()}},
       "[1]",
       "application/json",
       400},
      {"stream without token", "GET", "/api/events?surface=window", {}, "", "", 401},
  };
  for (const auto& c : cases) {
    auto res = p.request(c.method, c.path, c.headers, c.body, c.content_type);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    // No refusal may carry an Access-Control-Allow-Origin header, whatever its status.
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "") << c.what;
  }
  // An oversized body is refused from its announced length, before it is read.
  std::string big = raw_http(
      p.port(), "POST /api/invoke/set_config HTTP/1.1\r\nHost: " + good_host +
                    "\r\nX-Brevolin-Token: " + p.token() +
                    "\r\nContent-Type: application/json\r\nContent-Length: 2000000\r\n\r\n" +
                    config);
  // rfind with position 0 matches only at the start, so this is a prefix test on the status line.
  EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big;
  // The support folder's absence shows that none of the refused calls wrote anything to disk.
  EXPECT_FALSE(std::filesystem::exists(p.support_dir()));
  auto config_now = nlohmann::json::parse(p.invoke("get_config").value);
  // onboarded false and fastSecs 2 are the defaults: the refused config's true and 9 were not
  // applied.
  EXPECT_EQ(config_now["onboarded"], false);
  EXPECT_EQ(config_now["fastSecs"], 2);
  // The same call, properly made, does change the settings.
  auto r = p.invoke("set_config", config);
  EXPECT_TRUE(r.ok) << r.body;
  EXPECT_TRUE(std::filesystem::exists(p.support_dir() + "/config.json"));
}

// Every GET path, including a missing asset, falls back to the HTML page with the same policy
// headers and the injected internals.
TEST(Bridge, PageWithPolicyAndFallbacks) {
  Program p;
  std::string host = "127.0.0.1:" + std::to_string(p.port());
  for (std::string path : {"/", "/settings", "/index.html?surface=window", "/assets/missing.js"}) {
    auto res = p.request("GET", path, {});
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_NE(res->get_header_value("Content-Type").find("text/html"), std::string::npos) << path;
    std::string csp = res->get_header_value("Content-Security-Policy");
    // Scripts are allowed only from the page's own origin or by hash, so the injected inline
    // script must match a listed sha256.
    EXPECT_NE(csp.find("script-src 'self' 'sha256-"), std::string::npos) << path;
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline';"), std::string::npos) << path;
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "http://" + host);
    EXPECT_NE(res->body.find("window.__BREVOLIN_INTERNALS__="), std::string::npos) << path;
    // The page never embeds the token; it reads it from the launch URL's fragment instead.
    EXPECT_EQ(res->body.find(p.token()), std::string::npos);
  }
  auto post = p.request("POST", "/", {}, "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
}

// The head's value of `name` in a raw answer, or "-" without one.
std::string header_of(const std::string& answer, const std::string& name) {
  // Cutting at the blank line plus 2 keeps the last header's CRLF, so the lookup below finds
  // headers only in the head and never in the body.
  std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
  std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "-";
  // Adding name.size() + 4 skips the leading "\r\n" and the ": " separator; for "Vary" found at
  // 10, the value starts at 18.
  at += name.size() + 4;
  return head.substr(at, head.find("\r\n", at) - at);
}

TEST(Bridge, PageFilesGoAsStoredToABrowserThatTakesBrotli) {
  Program p;
  const Asset* script = nullptr;
  // The loop keeps going after a match, so the last matching script in the table is the one
  // checked.
  for (const Asset& a : embedded_assets())
    if (a.path.starts_with("/assets/index-") && a.path.ends_with(".js")) script = &a;
  ASSERT_NE(script, nullptr);
  const std::string stored(reinterpret_cast<const char*>(script->brotli.data()),
                           script->brotli.size());
  auto get = [&](const std::string& path, const std::string& accept) {
    std::string answer = raw_http(
        p.port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p.port()) +
                      "\r\n" + accept + "Connection: close\r\n\r\n");
    return std::pair{answer, answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4))};
  };
  const std::string path(script->path);
  // A list naming br, or a wildcard, gets the stored brotli bytes untouched, marked "br" and
  // varying on Accept-Encoding.
  for (const char* accept : {"Accept-Encoding: gzip, deflate, br\r\n", "Accept-Encoding: *\r\n"}) {
    auto [answer, body] = get(path, accept);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << accept;
    EXPECT_EQ(header_of(answer, "Content-Encoding"), "br") << accept;
    EXPECT_EQ(header_of(answer, "Vary"), "Accept-Encoding");
    EXPECT_TRUE(body == stored) << accept << ": " << body.size() << " bytes";
  }
  // No header, gzip alone, or br with q=0 all get the plain bytes that asset_bytes gives for the
  // same asset.
  for (const char* accept : {"", "Accept-Encoding: gzip\r\n", "Accept-Encoding: br;q=0\r\n"}) {
    auto [answer, body] = get(path, accept);
    EXPECT_EQ(header_of(answer, "Content-Encoding"), "-") << accept;
    EXPECT_TRUE(body == *asset_bytes(*script)) << accept << ": " << body.size() << " bytes";
  }
  // The page itself always goes plain, with the internals placed in it.
  auto [page, html] = get("/", "Accept-Encoding: br\r\n");
  // The page has the internals injected per request, so it goes uncompressed even when br is
  // offered.
  EXPECT_EQ(header_of(page, "Content-Encoding"), "-");
  EXPECT_NE(html.find("window.__BREVOLIN_INTERNALS__="), std::string::npos);
}

TEST(Bridge, EventStreamCarriesFramesAndCountsAsShown) {
  Program p({.env = {{"BREVOLIN_WINDOW", "1"}}});
  ASSERT_TRUE(p.wait_for_frame());
  // An unknown surface is refused with 400 and the stream yields no frame within the 2 s wait.
  auto bad = p.events("sidebar");
  EXPECT_FALSE(bad->next("frame", 2s));
  EXPECT_EQ(bad->status(), 400);
  auto stream = p.events("window");
  // The last frame is replayed at once, then the sampler sends each tick to the shown window.
  auto first = stream->next("frame", 5s);
  ASSERT_TRUE(first);
  auto v = nlohmann::json::parse(first->data);
  EXPECT_TRUE(v.contains("system"));
  auto second = stream->next("frame", 10s);
  ASSERT_TRUE(second);
  // The "t" field of a later frame must be strictly greater, proving a fresh tick rather than a
  // second replay.
  EXPECT_GT(nlohmann::json::parse(second->data)["t"].get<std::uint64_t>(),
            v["t"].get<std::uint64_t>());
  // A route for the open window arrives as `navigate`.
  EXPECT_TRUE(p.invoke("open_window", R"({"route":"cpu"})").ok);
  auto nav = stream->next("navigate", 5s);
  ASSERT_TRUE(nav);
  // The navigate event's data is JSON, so the route arrives as a quoted string.
  EXPECT_EQ(nav->data, "\"cpu\"");
  // The same route stays readable through take_route after being pushed to the open window.
  EXPECT_EQ(p.invoke("take_route").value, "\"cpu\"");
}

}  // namespace
}  // namespace brevolin::testing
