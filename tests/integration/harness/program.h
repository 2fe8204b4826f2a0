// Runs the real brevolin binary for an integration test: a temporary HOME and XDG_RUNTIME_DIR of
// its own (so tests run side by side), its bridge read from bridge.json, commands invoked over
// the bridge, event streams read, and a stop by SIGTERM.
//
//   brevolin::testing::Program p;            // started, bridge ready
//   auto r = p.invoke("frame");              // r.ok, r.value (JSON text) or r.error
//   auto events = p.events("window");        // reads the stream on a thread of its own
//   auto e = events->next("frame", 10s);
//   int status = p.stop();                   // SIGTERM, waits, exit status
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

namespace brevolin::testing {

struct ProgramOptions {
  std::vector<std::string> args;             // after the program's path
  std::map<std::string, std::string> env;    // added to (or replacing) the harness's defaults
  std::map<std::string, std::string> files;  // written below HOME before the start
  bool wait_for_bridge = true;
  std::string binary;  // another build of the program than the one under test
};

struct InvokeResult {
  int status = 0;     // HTTP status; 0 when the request failed
  bool ok = false;    // the envelope's "ok"
  std::string value;  // JSON text of "value" when ok
  std::string error;  // "error" when not ok
  std::string body;   // the whole answer
};

struct Event {
  std::string name;
  std::string data;
};

// One open event stream, read on a thread of its own until it ends or is dropped.
class EventReader {
 public:
  EventReader(int port, const std::string& token, const std::string& surface);
  ~EventReader();
  // The next event with that name (others are skipped), or none after the timeout.
  std::optional<Event> next(const std::string& name, std::chrono::milliseconds timeout);
  int status() const;  // the answer's HTTP status once known, else 0
  void close();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

class Program {
 public:
  explicit Program(ProgramOptions options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  InvokeResult invoke(const std::string& command, const std::string& args_json = "{}");
  // Any request, with full control over headers: for the bridge's refusals.
  httplib::Result request(const std::string& method, const std::string& path,
                          const httplib::Headers& headers, const std::string& body = "",
                          const std::string& content_type = "");
  std::unique_ptr<EventReader> events(const std::string& surface);

  // SIGTERM, then waits (up to 90 s) for the exit; the exit status, or -1 for a signal/time-out.
  int stop();
  // After the program replaced itself (same pid): waits for its new bridge and uses it.
  bool wait_for_new_bridge(std::chrono::milliseconds timeout);
  // Waits for the program to end by itself.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& root() const { return root_; }  // the temporary folder holding the rest
  std::string home() const { return root_ + "/home"; }
  std::string runtime_dir() const { return root_ + "/run/app.brevolin.desktop"; }
  std::string support_dir() const { return home() + "/.local/share/app.brevolin.desktop"; }
  std::string output() const;               // standard output and error so far
  std::vector<std::string> opened() const;  // what the program asked xdg-open to open
  // The same, once something was opened or the time is up (the opener runs detached).
  std::vector<std::string> wait_opened(
      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Polls `frame` until it is not null; its JSON text, or none after the timeout.
  std::optional<std::string> wait_for_frame(
      std::chrono::milliseconds timeout = std::chrono::seconds(240));

  // Starts another program on the same folders (a second launch); caller owns it.
  static pid_t spawn(const std::string& root, const ProgramOptions& options, int port);

 private:
  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
  std::optional<int> exit_status_;
};

// The support directory's path below HOME, for `files`.
inline constexpr const char* kSupportDir = ".local/share/app.brevolin.desktop";

// Sends `request` as it stands over a fresh connection and returns everything the program
// answers until it closes the connection (or a minute passes with nothing more).
std::string raw_http(int port, const std::string& request);

// A free loopback port at the moment of asking.
int free_port();
// Reads a whole file; empty when missing.
std::string read_text(const std::string& path);

}  // namespace brevolin::testing
