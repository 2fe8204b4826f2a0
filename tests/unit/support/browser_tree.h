// Two Chromium browsers of one user as the kernel lists them. A headless one started for a page
// (its zygotes and GPU process carry the headless flag; its renderers, network service and
// storage service carry none); and a second, windowed browser of the same program. Each has two
// crash handlers that detached themselves (init adopted them), a program of their own beside the
// browser's. Flags, parents and the order the kernel numbered them in are those of a real
// Chromium.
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

}  // namespace brevolin::testing
