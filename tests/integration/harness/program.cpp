/*
 * Runs the program under test as its own process group inside a fresh temporary root with a
 * private home, a runtime folder and a PATH whose xdg-open only records URLs. When asked, it polls
 * bridge.json in the runtime folder until an entry names this child's pid, and takes the port and
 * token from it. Requests go through httplib with the token header, and invoke unpacks the JSON
 * reply. EventReader reads an event stream on a detached thread into a queue that next drains. The
 * destructor ends the whole group, prints the output when the test failed and deletes the root.
 */
#include "harness/program.h"
#include "common/child_process.h"
#include "harness/process_tree.h"
#include "harness/test_user.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifndef BREVOLIN_BINARY
#error "BREVOLIN_BINARY must name the program under test"
#endif

extern char** environ;

namespace brevolin::testing {
namespace fs = std::filesystem;

namespace {

// mkdtemp overwrites the trailing XXXXXX inside the string's own buffer, so tmpl becomes the
// unique directory's path; run is set to 0700, the mode XDG runtime folders are expected to have.
std::string make_root() {
  std::string tmpl = (fs::temp_directory_path() / "brevolin-it-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  fs::create_directories(tmpl + "/home");
  fs::create_directories(tmpl + "/run");
  fs::create_directories(tmpl + "/bin");
  chmod((tmpl + "/run").c_str(), 0700);
  // The browser opener: records what it was asked to open instead of opening anything.
  std::ofstream opener(tmpl + "/bin/xdg-open");
  // The stub appends its first argument as one line to root/opened, which opened() reads back.
  opener << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << tmpl << "/opened'\n";
  opener.close();
  chmod((tmpl + "/bin/xdg-open").c_str(), 0755);
  return tmpl;
}

// Copies the test's environment into a map so that later assignments replace entries and the
// output is sorted by name; options.env is applied last, so it overrides every value set here.
// Example: root /tmp/brevolin-it-ab12cd with PATH /usr/bin gives
// PATH=/tmp/brevolin-it-ab12cd/bin:/usr/bin, so the stub xdg-open is found first.
std::vector<std::string> environment(const std::string& root, const ProgramOptions& options,
                                     int port) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Entries without '=' are dropped.
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = root + "/home";
  env["XDG_RUNTIME_DIR"] = root + "/run";
  env["XDG_CONFIG_HOME"] = root + "/home/.config";
  env.erase("XDG_DATA_HOME");
  env["PATH"] = root + "/bin:" + (env.count("PATH") ? env["PATH"] : "/usr/bin:/bin");
  env["BREVOLIN_PORT"] = std::to_string(port);
  // Off the desktop: no display, no session bus to notify or ask for the appearance.
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  // No file is ever created at this path, so bus connections fail instead of reaching the
  // desktop's session bus.
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + root + "/no-bus";
  env.erase("BREVOLIN_PROFILE");
  env.erase("BREVOLIN_WINDOW");
  env.erase("BREVOLIN_SHOW");
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

// Binding to port 0 makes the kernel pick an unused loopback port; the socket is closed before
// returning, so the program has to bind the number itself later.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// Sends the request bytes unchanged and collects everything until the peer closes, recv fails or
// the receive timeout expires; returns an empty string when connect fails.
std::string raw_http(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timeval tv{60, 0};  // a bound for a program that never closes it
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The binary comes from options when given, otherwise from the compile-time BREVOLIN_BINARY.
// own_group is what lets end_process_group signal the whole group later. When test_user yields a
// user, the child runs with that uid and gid.
pid_t Program::spawn(const std::string& root, const ProgramOptions& options, int port) {
  std::vector<std::string> env = environment(root, options, port);
  std::vector<std::string> args{options.binary.empty() ? std::string(BREVOLIN_BINARY)
                                                       : options.binary};
  args.insert(args.end(), options.args.begin(), options.args.end());
  SpawnOptions spawn;
  spawn.env = std::move(env);
  spawn.output = root + "/output.log";
  spawn.own_group = true;
  if (const auto user = test_user()) spawn.user = {user->uid, user->gid};
  return spawn_process(args, spawn);
}

Program::Program(ProgramOptions options) : root_(make_root()) {
  // A refused upload is cut off mid-send: that must fail the request, not end the test.
  signal(SIGPIPE, SIG_IGN);
  // Seed files are written under the home before the root is handed over and the program starts.
  for (const auto& [path, content] : options.files) {
    fs::path full = fs::path(home()) / path;
    fs::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
  }
  give_to_test_user(root_);
  port_ = free_port();
  pid_ = spawn(root_, options, port_);
  // Without a wait, port_ keeps the free_port number and token_ stays empty.
  if (!options.wait_for_bridge) return;
  // As long as any awaited event: a sanitizer build's start on a loaded machine.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (std::chrono::steady_clock::now() < deadline) {
    auto text = read_text(runtime_dir() + "/bridge.json");
    // With exceptions off, a missing or half-written file parses to a discarded value, which is
    // not an object, and is simply retried.
    auto v = nlohmann::json::parse(text, nullptr, false);
    if (v.is_object() && v.value("pid", 0) == pid_) {
      port_ = v.value("port", 0);
      token_ = v.value("token", "");
      return;
    }
    // A child that has already exited will never publish, so the loop stops early and the error
    // carries its output.
    if (!running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("brevolin did not publish its bridge; output:\n" + output());
}

// A bridge counts as new only when it names this pid and its token differs from the current one;
// returns false when the child exits or the timeout passes first.
bool Program::wait_for_new_bridge(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && running()) {
    auto v = nlohmann::json::parse(read_text(runtime_dir() + "/bridge.json"), nullptr, false);
    if (v.is_object() && v.value("pid", 0) == pid_ && v.value("token", "") != token_) {
      port_ = v.value("port", 0);
      token_ = v.value("token", "");
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Program::~Program() {
  // With a display the program has web processes, which would go on writing below the root.
  end_process_group(pid_);
  // What the program said (a sanitizer's report among it) goes with the failure.
  if (::testing::Test::HasFailure())
    std::fprintf(stderr, "brevolin's output:\n%s", output().c_str());
  // Errors are collected into ec so the destructor does not throw.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Once a status is stored the child has been reaped, so it never waits again. waitpid returns 0
// while the child runs; exit(3) stores 3 and death by a signal stores -1.
bool Program::running() {
  if (exit_status_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

// Sends only SIGTERM. -1 covers both a timeout and death by a signal.
int Program::stop() {
  if (running()) kill(pid_, SIGTERM);
  // A sample under a sanitizer on a loaded machine, the web processes' ends: seconds each.
  auto status = wait_exit(std::chrono::seconds(90));
  return status ? *status : -1;
}

std::string Program::output() const { return read_text(root_ + "/output.log"); }

// One entry per line in order; an absent file gives an empty list.
std::vector<std::string> Program::opened() const {
  std::vector<std::string> out;
  std::istringstream in(read_text(root_ + "/opened"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns as soon as at least one URL has been recorded, or whatever is there once the deadline
// passes.
std::vector<std::string> Program::wait_opened(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto list = opened();
  while (list.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    list = opened();
  }
  return list;
}

// Builds a new client for each call. An unsupported method throws, and a connection failure yields
// a falsy Result.
httplib::Result Program::request(const std::string& method, const std::string& path,
                                 const httplib::Headers& headers, const std::string& body,
                                 const std::string& content_type) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(30);
  client.set_connection_timeout(5);
  if (method == "GET") return client.Get(path, headers);
  if (method == "POST") return client.Post(path, headers, body, content_type);
  if (method == "PUT") return client.Put(path, headers, body, content_type);
  if (method == "DELETE") return client.Delete(path, headers, body, content_type);
  if (method == "OPTIONS") return client.Options(path, headers);
  throw std::runtime_error("method " + method);
}

// Fields keep their defaults when there is no response or the body is not a JSON object. value
// holds the JSON text, so the string x is stored as "x" with quotes and JSON null as null; error
// is filled only when it is a string.
InvokeResult Program::invoke(const std::string& command, const std::string& args_json) {
  InvokeResult r;
  auto res = request("POST", "/api/invoke/" + command, {{"X-Brevolin-Token", token_}}, args_json,
                     "application/json");
  if (!res) return r;
  r.status = res->status;
  r.body = res->body;
  auto v = nlohmann::json::parse(res->body, nullptr, false);
  if (!v.is_object()) return r;
  r.ok = v.value("ok", false);
  if (r.ok && v.contains("value")) r.value = v["value"].dump();
  if (!r.ok && v.contains("error") && v["error"].is_string())
    r.error = v["error"].get<std::string>();
  return r;
}

// Polls the frame command every 200 ms until it answers ok with something other than JSON null.
std::optional<std::string> Program::wait_for_frame(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto r = invoke("frame");
    if (r.ok && r.value != "null") return r.value;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

// Owned jointly by the reader and its detached thread through shared_ptr, so the thread can finish
// after the reader is gone; mutex guards every field.
struct EventReader::Shared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Event> events;
  std::string buffer;
  int status = 0;
  bool done = false;
  bool closing = false;
  std::shared_ptr<httplib::Client> client;
};

EventReader::EventReader(int port, const std::string& token, const std::string& surface)
    : shared_(std::make_shared<Shared>()) {
  auto shared = shared_;
  shared->client = std::make_shared<httplib::Client>("127.0.0.1", port);
  shared->client->set_read_timeout(60);
  // The response handler records the status and keeps streaming only on 200. The body is split at
  // blank lines, and within a block the last event: and data: lines win; blocks with no event name
  // are dropped. Example: "event: ping\ndata: {}\n\n" queues {ping, {}}.
  std::thread([shared, token, surface] {
    auto res = shared->client->Get(
        "/api/events?surface=" + surface, {{"X-Brevolin-Token", token}},
        [shared](const httplib::Response& response) {
          std::lock_guard lock(shared->mutex);
          shared->status = response.status;
          shared->wake.notify_all();
          return response.status == 200;
        },
        [shared](const char* data, std::size_t length) {
          std::lock_guard lock(shared->mutex);
          // Returning false makes httplib stop the download once close has been called.
          if (shared->closing) return false;
          shared->buffer.append(data, length);
          std::size_t end;
          while ((end = shared->buffer.find("\n\n")) != std::string::npos) {
            std::string block = shared->buffer.substr(0, end);
            shared->buffer.erase(0, end + 2);
            Event e;
            std::istringstream lines(block);
            for (std::string line; std::getline(lines, line);) {
              if (line.rfind("event: ", 0) == 0)
                e.name = line.substr(7);
              else if (line.rfind("data: ", 0) == 0)
                e.data = line.substr(6);
            }
            if (!e.name.empty()) shared->events.push_back(std::move(e));
          }
          shared->wake.notify_all();
          return true;
        });
    std::lock_guard lock(shared->mutex);
    // The final result's status is used only when the response handler never ran.
    if (res && shared->status == 0) shared->status = res->status;
    shared->done = true;
    shared->wake.notify_all();
  }).detach();
}

EventReader::~EventReader() { close(); }

void EventReader::close() {
  std::shared_ptr<httplib::Client> client;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closing = true;
    client = shared_->client;
  }
  // Ends the connection now, so the program sees the surface go away.
  if (client) client->stop();
}

int EventReader::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

// Events with other names are removed as the queue is searched, so later calls no longer see them.
// Returns empty once the stream is done and the queue is empty, or when the deadline passes with
// nothing queued.
std::optional<Event> EventReader::next(const std::string& name, std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (!shared_->events.empty()) {
      Event e = std::move(shared_->events.front());
      shared_->events.pop_front();
      if (e.name == name) return e;
    }
    if (shared_->done) return std::nullopt;
    // A wake-up or a timeout that arrives with events queued loops again, so those events are
    // still checked.
    if (shared_->wake.wait_until(lock, deadline) == std::cv_status::timeout &&
        shared_->events.empty())
      return std::nullopt;
  }
}

std::unique_ptr<EventReader> Program::events(const std::string& surface) {
  return std::make_unique<EventReader>(port_, token_, surface);
}

}  // namespace brevolin::testing
