// The one interface between the program and whatever shows it: the web host (loopback HTTP,
// the browser is the web view) or the desktop host (GTK windows, our own status-bar item).
// Both run the GLib main loop as "the main thread"; everything here may be called from any
// thread unless it says otherwise, and the host carries window work over to the main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/menu_entry.h"
#include "model/readout_face.h"

namespace brevolin {

inline constexpr std::string_view kPopoverLabel = "main";
inline constexpr std::string_view kWindowLabel = "window";

enum class RunEvent { Reopen, ExitRequested, Exit };

// Shown is reported by hosts whose windows come and go on their own (a browser tab connecting
// its event stream); the desktop host only reports the other two.
enum class WindowEventKind { CloseRequested, Focused, Shown };
struct WindowEvent {
  WindowEventKind kind;
  bool focused = false;  // for Focused
};

// One page call of a program command. `reply` accepts exactly one answer and may be called from
// any thread: ok with the JSON text of the value, or not ok with the user-facing error text.
struct CommandCall {
  std::string name;
  std::string args;          // the JSON text of the argument object ("{}" when none)
  std::string window_label;  // the calling surface
  std::function<void(bool ok, std::string body)> reply;
};

// Where a status-bar icon is on screen, in physical pixels. Hosts that only learn the pointer's
// position from a click report it with no size.
struct TrayIconRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// One event of a status-bar icon, as the host reports it on the main thread.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  enum class Button { Left, Right, Middle } button = Button::Left;
  enum class State { Down, Up } state = State::Up;
  std::string item_id;
  TrayIconRect icon;
};

// The callbacks the program registers before the loop runs. `on_command` answers false when the
// name is not one of its commands; the host then answers "Command {name} not found".
struct ShellHandlers {
  // Called once on the main thread when the host is ready to show windows, before the loop runs.
  std::function<void()> on_setup;
  std::function<bool(CommandCall&)> on_command;
  std::function<void(std::string_view label, const WindowEvent&)> on_window_event;
  std::function<void(RunEvent)> on_run_event;
  std::function<void(std::string_view id)> on_menu_event;
  std::function<void(const TrayIconEvent&)> on_tray_icon_event;
  std::function<void(std::string_view id)> on_tray_menu_event;
  // Called at most once, on the main thread, when no status bar shows the program's icon: none
  // came in the first moments after start (`bus` true), or there is no session bus at all.
  std::function<void(bool bus)> on_no_status_bar;
};

// A status-bar item as it is created: the image is RGBA, rows top to bottom; a template image is
// tinted by the host, only its alpha counts. Items with a menu open it on the other clicks.
struct StatusItemSpec {
  std::string id;
  // What the status bar remembers the item by (its place, whether it is hidden); empty: the id.
  std::string remembered_as;
  // What a status bar that orders its items by name orders this one by; empty: as remembered.
  std::string ordered_as;
  std::optional<std::string> tooltip;
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  bool is_template = true;
  std::string icon_name;  // a themed symbolic icon, for hosts that paint those in their own colour
  std::vector<MenuEntry> menu;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Windows by label. Requests for a label the host does not have are ignored.
  virtual bool has_window(std::string_view label) const = 0;
  virtual void show_window(std::string_view label) = 0;
  // False where the host knows that showing the window came to nothing: the browser host, when
  // no browser could be opened from here and no tab shows it (main thread).
  virtual bool window_reachable(std::string_view label) const { return has_window(label); }
  virtual void hide_window(std::string_view label) = 0;
  virtual void unminimize_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void minimize_window(std::string_view label) = 0;
  virtual void toggle_maximize_window(std::string_view label) = 0;
  virtual void set_window_theme(std::string_view label, bool dark) = 0;
  // Regular app with a Dock icon, or an accessory app without one.
  virtual void set_regular_activation(bool regular) = 0;

  // Events to the page: `payload` is JSON text made by the JSON writer.
  virtual void emit_to(std::string_view label, std::string_view event,
                       std::string_view payload) = 0;
  virtual void emit_all(std::string_view event, std::string_view payload) = 0;

  // Status bar. Hosts without one ignore these and find no item. Items are created and removed
  // on the main thread; finding an item and setting what it shows may be done from any thread
  // (the host carries the change over to the main thread).
  virtual bool create_status_item(const StatusItemSpec&) { return false; }
  virtual void remove_status_item(std::string_view) {}
  virtual bool has_status_item(std::string_view) const { return false; }
  virtual void set_status_title(std::string_view, const std::optional<std::string>&) {}
  virtual void set_status_tooltip(std::string_view, const std::optional<std::string>&) {}
  // The widest title the item may show, which hosts that read it keep room for.
  virtual void set_status_label_guide(std::string_view, const std::string&) {}
  virtual void set_status_image(std::string_view, const std::vector<std::uint8_t>&, int, int,
                                bool) {}
  // Whether the status bar shows an item's title beside its icon; where it does not, a reading
  // is drawn into its item's picture with `set_status_face`.
  virtual bool status_labels_drawn() const { return true; }
  virtual void set_status_face(std::string_view, const ReadoutFace&) {}
  // Whether the status bar puts a new item after the items already there (main thread).
  virtual bool status_items_appended() const { return false; }
  // The tray-relative positioner (main thread): remembers the icon an event reports, and moves a
  // window centred below the icon remembered last. False when no icon was recorded yet.
  virtual void record_tray_icon(const TrayIconEvent&) {}
  virtual bool move_window_under_tray_icon(std::string_view) { return false; }

  // The application menu, installed once at set-up (hosts without a menu bar ignore it).
  virtual void set_app_menu(const std::vector<MenuEntry>&) {}

  // Desktop notifications; failures are ignored.
  virtual void notify(std::string_view title, std::string_view body) = 0;
  // Whether something is there to show a notification (main thread).
  virtual bool can_notify() { return false; }
  // A line a window shows above its page until the user closes it (hosts without one ignore it).
  virtual void show_notice(std::string_view, std::string_view) {}

  // Work for the main thread, run in the order posted.
  virtual void post_to_main(std::function<void()> work) = 0;

  // Runs the event loop on the calling thread until `request_exit`; returns the exit code after
  // the run events ExitRequested and Exit have been delivered.
  virtual int run(ShellHandlers handlers) = 0;
  virtual void request_exit(int code) = 0;

  // Ends the loop as request_exit(0) does; the program then starts its installed copy again.
  void request_restart() {
    restart_requested_ = true;
    request_exit(0);
  }
  bool restart_requested() const { return restart_requested_; }

 private:
  std::atomic<bool> restart_requested_{false};
};

}  // namespace brevolin
