// A shell that records what the program asks of it, for tests of the window logic and commands.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "program/shell.h"

namespace brevolin::testing {

// Implements every Shell call either by appending a short text line to calls or by answering from
// public fields a test sets beforehand, so a test can drive the program and then compare calls
// with the exact lines it expects.
class FakeShell : public Shell {
 public:
  // Filled only through log, in the order the calls arrive; each entry is a verb followed by its
  // label or id, and an empty optional title or tooltip is written as "-", for example "title cpu
  // -".
  std::vector<std::string> calls;  // "show window", "emit window frame", ...
  // Labels that has_window reports as existing; a test can clear or change them before the call
  // under test.
  std::vector<std::string> windows{"main", "window"};

  bool has_window(std::string_view label) const override {
    for (const auto& w : windows)
      if (w == label) return true;
    return false;
  }
  void show_window(std::string_view l) override { log("show " + std::string(l)); }
  bool window_opens = true;  // false: as where no browser can be opened for the window
  // True only when window_opens is set and the label is in windows, so clearing either one makes
  // the window unreachable.
  bool window_reachable(std::string_view l) const override { return window_opens && has_window(l); }
  void hide_window(std::string_view l) override { log("hide " + std::string(l)); }
  void unminimize_window(std::string_view l) override { log("unminimize " + std::string(l)); }
  void focus_window(std::string_view l) override { log("focus " + std::string(l)); }
  void minimize_window(std::string_view l) override { log("minimize " + std::string(l)); }
  void toggle_maximize_window(std::string_view l) override { log("maximize " + std::string(l)); }
  void set_window_theme(std::string_view l, bool dark) override {
    log("theme " + std::string(l) + (dark ? " dark" : " light"));
  }
  void set_regular_activation(bool regular) override { log(regular ? "regular" : "accessory"); }
  // Only the first 40 characters of the payload reach the log line, while emit_all below records
  // its whole payload.
  void emit_to(std::string_view l, std::string_view e, std::string_view p) override {
    log("emit " + std::string(l) + " " + std::string(e) + " " + std::string(p.substr(0, 40)));
  }
  void emit_all(std::string_view e, std::string_view p) override {
    log("emit * " + std::string(e) + " " + std::string(p));
  }
  // Status items by id, with the last title each was given; the positioner as a flag.
  std::vector<std::string> items;
  // A second create with the same id overwrites this entry, while items gets a second copy of the
  // id.
  std::map<std::string, std::string> ordered_as;  // by item id, as its spec gave it
  bool icon_recorded = false;
  bool items_appended = false;
  bool status_items_appended() const override { return items_appended; }
  // Always reports success; " as <name>" is added only when remembered_as is non-empty, e.g. id
  // "cpu" with remembered_as "old" logs "create cpu as old".
  bool create_status_item(const StatusItemSpec& spec) override {
    log("create " + spec.id + (spec.remembered_as.empty() ? "" : " as " + spec.remembered_as));
    items.push_back(spec.id);
    ordered_as[spec.id] = spec.ordered_as;
    return true;
  }
  void remove_status_item(std::string_view id) override {
    log("remove " + std::string(id));
    // std::erase drops every entry equal to id, so duplicates left by repeated creates all go at
    // once.
    std::erase(items, std::string(id));
  }
  bool has_status_item(std::string_view id) const override {
    for (const auto& i : items)
      if (i == id) return true;
    return false;
  }
  void set_status_title(std::string_view id, const std::optional<std::string>& t) override {
    log("title " + std::string(id) + " " + t.value_or("-"));
  }
  void set_status_tooltip(std::string_view id, const std::optional<std::string>& t) override {
    log("tooltip " + std::string(id) + " " + t.value_or("-"));
  }
  void set_status_image(std::string_view id, const std::vector<std::uint8_t>& rgba, int w, int h,
                        bool is_template) override {
    log("image " + std::string(id) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
        std::to_string(rgba.size()) + (is_template ? " template" : ""));
  }
  void record_tray_icon(const TrayIconEvent& e) override {
    icon_recorded = true;
    log("record " + e.item_id + " " + std::to_string(e.icon.x) + "," + std::to_string(e.icon.y));
  }
  // The move is logged either way, but success is returned only once record_tray_icon has run on
  // this object.
  bool move_window_under_tray_icon(std::string_view l) override {
    log("move " + std::string(l));
    return icon_recorded;
  }
  void notify(std::string_view t, std::string_view b) override {
    log("notify " + std::string(t) + " / " + std::string(b));
  }
  bool notifications_shown = true;
  bool can_notify() override { return notifications_shown; }
  void show_notice(std::string_view l, std::string_view text) override {
    log("notice " + std::string(l) + " " + std::string(text));
  }
  // Runs the work at once on the calling thread, before post_to_main returns, so its effects are
  // visible to the test right after the call.
  void post_to_main(std::function<void()> work) override { work(); }
  // Returns 0 at once without calling any handler.
  int run(ShellHandlers) override { return 0; }
  void request_exit(int code) override { log("exit " + std::to_string(code)); }
  // Kept in app_menu rather than logged, so tests inspect the entries themselves.
  void set_app_menu(const std::vector<MenuEntry>& menu) override { app_menu = menu; }
  std::vector<MenuEntry> app_menu;

 private:
  // The lock serializes appends, so calls arriving from several threads add whole entries one at a
  // time.
  void log(std::string s) {
    std::lock_guard lock(mutex_);
    calls.push_back(std::move(s));
  }
  std::mutex mutex_;
};

}  // namespace brevolin::testing
