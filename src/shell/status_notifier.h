// A status-bar item of our own over D-Bus (the StatusNotifierItem protocol, with its menu over
// the dbusmenu protocol). Lives on the thread whose GLib main context was the thread default
// when it was created; every method must be called there.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/menu_entry.h"

namespace brevolin {

// One size of an item's picture: RGBA, rows top to bottom.
struct ItemImage {
  std::vector<std::uint8_t> rgba;
  int width = 0, height = 0;
  bool operator==(const ItemImage&) const = default;
};

struct StatusNotifierCallbacks {
  std::function<void(int x, int y)> activate;            // left click
  std::function<void(const std::string& id)> menu_item;  // a custom menu item was chosen
  // The click a host that keeps the left click for the menu passes on (Ayatana's middle click);
  // it tells no position.
  std::function<void()> secondary_activate;
};

class StatusNotifierItem {
 public:
  // `menu` may be empty (no menu). A StatusItemRegistrar announces the item to the panel.
  // Hosts remember an item's place (and whether it is hidden) by `remembered_as` (default: the
  // id).
  StatusNotifierItem(GDBusConnection* bus, std::string id, std::vector<MenuEntry> menu,
                     StatusNotifierCallbacks callbacks, std::string remembered_as = "");
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  const std::string& id() const { return id_; }
  const std::string& bus_name() const { return bus_name_; }
  GDBusConnection* connection() const { return bus_; }
  bool registered() const { return registered_; }
  void set_registered(bool registered) { registered_ = registered; }
  // Whether it has anything to show yet: a picture, or a label it offers (a reading that has
  // nothing to show, or one in the "value" style, has its label alone). A host that reads an item
  // before then draws a "missing" placeholder in its place, and MATE's notification area may then
  // never draw the item.
  bool showable() const {
    return !images_.empty() || !icon_name_.empty() || (label_offered_ && !title_.empty());
  }
  // Called when it first has anything to show (its registrar waits for that before it announces
  // it).
  void set_on_showable(std::function<void()> on_showable) { on_showable_ = std::move(on_showable); }
  // How often a host has read its menu: some hosts read an item's menu as they place it.
  std::uint64_t menu_reads() const { return menu_reads_; }
  // Called on every read of its menu.
  void set_on_menu_read(std::function<void()> on_menu_read) {
    on_menu_read_ = std::move(on_menu_read);
  }

  void set_title(const std::optional<std::string>& title);  // shown beside the icon as its label
  // The widest label the item may show: hosts that read it keep the label that wide, so the
  // items beside it stay put while the figures change.
  void set_label_guide(const std::string& guide);
  void set_tooltip(const std::optional<std::string>& tooltip);
  // The item's name in the host's lists and tooltips ("Brevolin" until set).
  void set_name(const std::string& name);
  // RGBA, rows top to bottom; a template image is painted in `tint` keeping only its alpha.
  void set_image(const std::vector<std::uint8_t>& rgba, int width, int height, bool is_template);
  // Several sizes of one picture; the host picks the one that fits its slot.
  void set_images(std::vector<ItemImage> images, bool is_template);
  void set_tint(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // A themed icon the host loads by name (empty: the host draws the pixmaps); `theme_path` is
  // a folder the host searches first.
  void set_icon_name(const std::string& name, const std::string& theme_path);
  // For hosts that draw no pixmaps but load an icon by name, also from a file: the picture is
  // written into `folder` and named as the icon (empty: pixmaps only). A themed icon wins.
  void set_picture_folder(const std::string& folder);
  // Menu shortcuts with their keys as Qt's dbusmenu reads them, else as GTK's does.
  void set_qt_shortcuts(bool qt);
  // Whether the item offers its label at all (on by default): a host that shows a label in
  // place of the picture, an empty one too, sees the picture only from an item that offers none.
  void set_label_offered(bool offered);
  // What hosts remember the item by, and those that sort their items by name sort it by; read
  // by a host when the item comes to it.
  void set_remembered_as(const std::string& name);

  // Internal: D-Bus dispatch.
  GVariant* get_property(const char* iface, const char* name);
  void call(const char* iface, const char* method, GVariant* params, GDBusMethodInvocation* inv);

 private:
  void emit(const char* iface, const char* signal, GVariant* params);
  void menu_read();
  void emit_label();
  // Tells the registrar when the item has just become showable.
  void note_showable(bool was_showable);
  GVariant* pixmap_variant() const;
  void write_picture_file();
  void remove_picture_files();
  void dispatch_event(std::int32_t id, const std::string& event);
  GVariant* menu_layout(std::int32_t parent, std::int32_t depth) const;
  GVariant* menu_item_properties(std::int32_t id) const;

  struct FlatItem {
    std::int32_t parent = 0;
    const MenuEntry* entry = nullptr;
    std::vector<std::int32_t> children;
  };

  GDBusConnection* bus_;
  std::string id_;
  std::string remembered_as_;
  std::string bus_name_;
  std::vector<MenuEntry> menu_;
  std::vector<FlatItem> items_;  // index = dbusmenu id; 0 is the root
  StatusNotifierCallbacks callbacks_;
  std::string title_;
  std::string label_guide_;
  std::string tooltip_;
  std::string name_ = "Brevolin";
  std::vector<ItemImage> images_;
  bool template_ = false;
  std::string icon_name_, icon_theme_path_;
  std::string picture_folder_;
  std::string picture_file_;   // the file the host was last pointed at; empty: none
  unsigned picture_turn_ = 0;  // files take turns, so each new picture has a new name
  std::uint8_t tint_[3] = {255, 255, 255};
  bool qt_shortcuts_ = false;
  bool label_offered_ = true;
  std::uint32_t menu_revision_ = 1;
  bool registered_ = false;  // with the watcher there is now
  std::function<void()> on_showable_;
  std::uint64_t menu_reads_ = 0;
  std::function<void()> on_menu_read_;
  unsigned item_reg_ = 0, menu_reg_ = 0, name_id_ = 0;
};

// Accelerator text ("CmdOrCtrl+Shift+,") to the dbusmenu shortcut form
// ([["Control","Shift","comma"]]); none when it cannot be read. GTK's dbusmenu wants the key by
// its GDK name ("comma"), Qt's by Qt's (",").
std::optional<std::vector<std::string>> dbusmenu_shortcut(const std::string& accelerator,
                                                          bool qt = false);

}  // namespace brevolin
