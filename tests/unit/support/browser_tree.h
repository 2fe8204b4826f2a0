// Two Chromium browsers of one user as the kernel lists them. A headless one started for a page
// (its zygotes and GPU process carry the headless flag; its renderers, network service and
// storage service carry none); and a second, windowed browser of the same program. Each has two
// crash handlers that detached themselves (init adopted them), a program of their own beside the
// browser's. Flags, parents and the order the kernel numbered them in are those of a real
// Chromium. Below them, one browser of any account laid out with its start times, however it was
// started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/raw_process.h"

namespace brevolin::testing {

struct BrowserTree {
  static constexpr std::int32_t kShell = 40;  // the headless browser's terminal
  static constexpr std::int32_t kHeadless = 100;
  static constexpr std::int32_t kRenderer = 106;  // the tab showing the page
  static constexpr std::int32_t kNetwork = 104;   // holds the page's connection
  static constexpr std::int32_t kCrashHandler = 108;
  static constexpr std::int32_t kWindowed = 200;
  // Every process each browser started, in table order, and its crash handlers.
  static std::vector<std::int32_t> headless() { return {100, 101, 102, 103, 104, 105, 106, 107}; }
  static std::vector<std::int32_t> headless_handlers() { return {108, 109}; }
  static std::vector<std::int32_t> windowed() { return {200, 201, 202, 203}; }
  static std::vector<std::int32_t> windowed_handlers() { return {204, 205}; }
  static constexpr std::uint64_t kBytesEach = 10;
};

// Rows of both browsers (started `age` seconds before `now_s`), owned by `uid`; the windowed
// browser by `windowed_uid`. The headless browser's parent is `headless_ppid`.
inline std::vector<RawProcess> browser_rows(std::uint32_t uid, std::uint32_t windowed_uid,
                                            std::int32_t headless_ppid, std::uint64_t now_s,
                                            std::uint64_t age = 900) {
  const std::string exe = "/usr/lib/chromium/chromium";
  const std::string shared = " --crashpad-handler-pid=0 --user-data-dir=/tmp/profile";
  const std::string headless = " --headless";
  std::vector<RawProcess> rows;
  auto add = [&](std::int32_t pid, std::int32_t ppid, std::uint32_t owner, std::string command,
                 std::string cwd) {
    RawProcess r;
    r.pid = r.responsible_pid = pid;
    r.ppid = ppid;
    r.uid = owner;
    r.path = exe;
    r.name = "chromium";
    r.command = std::move(command);
    r.cwd = std::move(cwd);
    r.start_time = now_s - age;
    r.memory_bytes = BrowserTree::kBytesEach;
    rows.push_back(std::move(r));
  };
  const std::string fdinfo = "/proc/self/fdinfo";
  add(100, headless_ppid, uid,
      exe + " --no-default-browser-check about:blank --headless --remote-debugging-port=9417",
      "/home/me");
  add(101, 100, uid, exe + " --type=zygote --no-zygote-sandbox" + headless + shared, fdinfo);
  add(102, 100, uid, exe + " --type=zygote" + headless + shared, fdinfo);
  add(103, 101, uid, exe + " --type=gpu-process" + headless + shared, fdinfo);
  add(104, 100, uid,
      exe + " --type=utility --utility-sub-type=network.mojom.NetworkService" + shared, fdinfo);
  add(105, 102, uid,
      exe + " --type=utility --utility-sub-type=storage.mojom.StorageService" + shared, fdinfo);
  add(106, 102, uid, exe + " --type=renderer --remote-debugging-port=9417" + shared, fdinfo);
  add(107, 102, uid, exe + " --type=renderer --top-chrome-webui" + shared, fdinfo);
  const auto add_handlers = [&](std::int32_t first, std::uint32_t owner) {
    const std::string handler = "/usr/lib/chromium/chrome_crashpad_handler";
    const std::string flags =
        " --monitor-self-annotation=ptype=crashpad-handler --database=/home/me/.config/chromium/"
        "Crash Reports --annotation=prod=Chrome_Linux --initial-client-fd=4";
    add(first, 1, owner, handler + " --monitor-self" + flags + " --shared-client-connection", "/");
    add(first + 1, 1, owner, handler + " --no-periodic-tasks" + flags, "/");
    for (RawProcess* r : {&rows[rows.size() - 2], &rows.back()}) {
      r->path = handler;
      r->name = "chrome_crashpad_handler";
    }
  };
  add_handlers(108, uid);
  add(200, 50, windowed_uid, exe + " about:blank", "/home/me");
  add(201, 200, windowed_uid, exe + " --type=zygote" + shared, fdinfo);
  add(202, 201, windowed_uid, exe + " --type=renderer" + shared, fdinfo);
  add(203, 200, windowed_uid,
      exe + " --type=utility --utility-sub-type=network.mojom.NetworkService" + shared, fdinfo);
  add_handlers(204, windowed_uid);
  return rows;
}

// One browser as a real Chromium starts: at once a crash handler (which detaches itself, and
// starts a second one), then its zygotes, GPU process, network and storage services and
// renderers, at the clock ticks after boot and in the pid order a real one had. It was started as
// `started_as`: its executable's path, a launcher's that ran it with `exec -a "$0"`, or
// `./chromium` in its folder; its helpers name the executable itself. `readable` rows carry their
// executable's path, as the user's own do; other rows only what another account's show: the
// kernel's name for each (the executable's file name, cut to 15 bytes) and its command line.
struct LaunchedBrowser {
  std::uint32_t uid = 501;
  std::string started_as;
  std::string folder;  // of its executable and crash handler, ending in "/"
  std::string file;    // its executable's file name
  bool readable = true;
  std::int32_t first_pid = 300;
  std::uint64_t first_tick = 100'000;  // clock ticks after boot, 100 a second

  static constexpr std::int32_t kCount = 10;  // rows, handlers included

  std::int32_t first_handler() const { return first_pid + 1; }
  std::int32_t second_handler() const { return first_pid + 4; }
  bool is_handler(std::int32_t pid) const {
    return pid == first_handler() || pid == second_handler();
  }
};

inline std::vector<RawProcess> launched_browser_rows(const LaunchedBrowser& b) {
  constexpr std::uint64_t kBootS = 1'700'000'000;
  const std::string exe = b.folder + b.file;
  const std::string handler = b.folder + "chrome_crashpad_handler";
  const std::string flags = " --crashpad-handler-pid=0 --user-data-dir=/tmp/profile";
  const std::string reports =
      " --monitor-self-annotation=ptype=crashpad-handler --database=/tmp/profile/Crash Reports";
  // The parent of each row: another row by its offset, the shell that started the browser, or
  // init, which adopted the crash handlers.
  constexpr std::int32_t kShell = -1, kInit = -2;
  struct Row {
    std::int32_t offset, parent;
    std::uint64_t ticks;
    const std::string& program;
    std::string args;
  };
  const Row layout[] = {
      {0, kShell, 0, exe, " --user-data-dir=/tmp/profile about:blank"},
      {1, kInit, 29, handler, " --monitor-self" + reports + " --initial-client-fd=4"},
      {2, 0, 33, exe, " --type=zygote --no-zygote-sandbox" + flags},
      {3, 0, 34, exe, " --type=zygote" + flags},
      {4, kInit, 34, handler, " --no-periodic-tasks" + reports},
      {5, 2, 97, exe, " --type=gpu-process" + flags},
      {6, 0, 100, exe, " --type=utility --utility-sub-type=network.mojom.NetworkService" + flags},
      {7, 3, 108, exe, " --type=utility --utility-sub-type=storage.mojom.StorageService" + flags},
      {8, 3, 155, exe, " --type=renderer" + flags},
      {9, 3, 184, exe, " --type=renderer" + flags},
  };
  std::vector<RawProcess> rows;
  for (const Row& r : layout) {
    RawProcess p;
    p.pid = p.responsible_pid = b.first_pid + r.offset;
    p.ppid = r.parent == kInit    ? 1
             : r.parent == kShell ? BrowserTree::kShell
                                  : b.first_pid + r.parent;
    p.uid = b.uid;
    p.start_ticks = b.first_tick + r.ticks;
    p.start_time = kBootS + p.start_ticks / 100;
    p.command = (r.offset == 0 ? b.started_as : r.program) + r.args;
    const std::string file = r.program.substr(r.program.rfind('/') + 1);
    if (b.readable) {
      p.path = r.program;
      p.name = file;
    } else {
      p.name = file.substr(0, 15);
      p.io_measured = false;
    }
    p.memory_bytes = BrowserTree::kBytesEach;
    rows.push_back(std::move(p));
  }
  return rows;
}

}  // namespace brevolin::testing
