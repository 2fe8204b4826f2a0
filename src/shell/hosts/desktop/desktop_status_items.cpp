// The status-bar items: our own StatusNotifierItems, one D-Bus connection each (the protocol
// puts every item at the same object path), created and changed on the main thread.
#include "shell/hosts/desktop/desktop_host.h"
#include "shell/hosts/desktop/readout_face_image.h"

namespace brevolin {
namespace {

// Where the pointer is on the screen; `x` and `y` stay as they are when it cannot be read.
void pointer_position(int& x, int& y) {
  if (GdkDisplay* display = gdk_display_get_default())
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat))
        gdk_device_get_position(pointer, nullptr, &x, &y);
}

}  // namespace

bool DesktopHost::click_closed_popover() const {
  // Pressing the icon while the popover is up takes the focus first, which hides it; the click
  // that arrives right after meant "close", not "open again".
  auto it = surfaces_.find(kPopoverLabel);
  if (it == surfaces_.end() || gtk_widget_get_visible(it->second.window)) return false;
  return popover_focus_lost_at_ != 0 &&
         g_get_monotonic_time() - popover_focus_lost_at_ < 300 * 1000;
}

StatusNotifierItem* DesktopHost::find_item(std::string_view id) {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.item.get();
}

bool DesktopHost::create_status_item(const StatusItemSpec& spec) {
  if (!bus_ || items_.count(spec.id)) return false;
  Item entry;
  bool shared_free = true;
  for (const auto& [id, item] : items_)
    if (!item.private_connection) shared_free = false;
  if (shared_free) {
    entry.connection = G_DBUS_CONNECTION(g_object_ref(bus_));
  } else {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return false;
    entry.connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!entry.connection) return false;
    entry.private_connection = true;
  }
  const std::string id = spec.id;
  auto open_at = [this, id](int x, int y) {
    // The item hears only where the pointer was: that point stands in for the icon.
    if (!handlers_.on_tray_icon_event || click_closed_popover()) return;
    TrayIconEvent event;
    event.item_id = id;
    event.icon = {x, y, 0, 0};
    status_bar_request_ = true;
    handlers_.on_tray_icon_event(event);
    status_bar_request_ = false;
  };
  StatusNotifierCallbacks callbacks;
  callbacks.activate = [this, open_at](int x, int y) {
    // A place inside the host's applet says nothing of where on the screen the item stands; the
    // pointer, which has just clicked it, does.
    if (host_traits_.activates_inside_applet) pointer_position(x, y);
    open_at(x, y);
  };
  // Where the left click opens the menu, the middle click the host passes on is the click that
  // toggles the popover; it tells no place, so the pointer's stands in.
  callbacks.secondary_activate = [this, open_at] {
    if (!host_traits_.middle_click_activates) return;
    int x = 0, y = 0;
    pointer_position(x, y);
    open_at(x, y);
  };
  callbacks.menu_item = [this](const std::string& item) {
    if (!handlers_.on_tray_menu_event) return;
    status_bar_request_ = true;
    handlers_.on_tray_menu_event(item);
    status_bar_request_ = false;
  };
  entry.item = std::make_unique<StatusNotifierItem>(entry.connection, id, spec.menu,
                                                    std::move(callbacks), spec.remembered_as);
  entry.icon_name = spec.icon_name;
  entry.remembered_as = spec.remembered_as;
  entry.ordered_as = spec.ordered_as;
  entry.item->set_tooltip(spec.tooltip);
  if (!spec.rgba.empty())
    entry.item->set_image(spec.rgba, spec.width, spec.height, spec.is_template);
  dress_item(entry);
  if (registrar_) registrar_->add(entry.item.get());
  items_.emplace(id, std::move(entry));
  std::lock_guard lock(item_ids_mutex_);
  item_ids_.insert(id);
  return true;
}

void DesktopHost::remove_status_item(std::string_view id) {
  auto it = items_.find(id);
  if (it == items_.end()) return;
  {
    std::lock_guard lock(item_ids_mutex_);
    item_ids_.erase(item_ids_.find(id));
  }
  if (registrar_) registrar_->remove(it->second.item.get());
  GDBusConnection* connection = it->second.connection;
  bool private_connection = it->second.private_connection;
  items_.erase(it);  // unexports the item and gives up its name first
  if (private_connection) g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
  g_object_unref(connection);
}

bool DesktopHost::has_status_item(std::string_view id) const {
  std::lock_guard lock(item_ids_mutex_);
  return item_ids_.find(id) != item_ids_.end();
}

void DesktopHost::set_status_title(std::string_view id, const std::optional<std::string>& title) {
  on_main([this, id = std::string(id), title] {
    if (auto* item = find_item(id)) item->set_title(title);
  });
}

void DesktopHost::set_status_label_guide(std::string_view id, const std::string& guide) {
  on_main([this, id = std::string(id), guide] {
    if (auto* item = find_item(id)) item->set_label_guide(guide);
  });
}

void DesktopHost::set_status_tooltip(std::string_view id,
                                     const std::optional<std::string>& tooltip) {
  on_main([this, id = std::string(id), tooltip] {
    auto it = items_.find(id);
    if (it == items_.end()) return;
    it->second.item->set_tooltip(tooltip);
    // A reading's item goes by its reading ("CPU 38%") in the host's lists as well.
    if (it->second.icon_name.empty()) it->second.item->set_name(tooltip.value_or("Brevolin"));
  });
}

void DesktopHost::set_status_face(std::string_view id, const ReadoutFace& face) {
  on_main([this, id = std::string(id), face] {
    auto it = items_.find(id);
    // Drawn again only when the reading changed; the ink follows the panel through the tint.
    if (it == items_.end() || it->second.face == face) return;
    it->second.face = face;
    draw_faces(&it->second);
  });
}

void DesktopHost::draw_faces(Item* changed) {
  // Every reading of the row has its caption set alike, so one whose caption is long does not
  // go without while the others keep theirs: when what decides that changes, all are drawn anew.
  // Xfce's tray shows the largest picture at its icon size, 16 to 24 px on usual panels.
  FaceHost host;
  host.shown_at_most = host_traits_.scales_largest_picture ? 24 : 0;
  host.shrinks_next_larger = host_traits_.shrinks_next_larger_picture;
  std::vector<ReadoutFace> row;
  std::string key = std::to_string(host.shown_at_most) + (host.shrinks_next_larger ? "s" : "");
  for (const auto& [id, item] : items_)
    if (item.face) {
      row.push_back(*item.face);
      key += '\x1e' + item.face->caption + '\x1f' + (item.face->figure.empty() ? '0' : '1') +
             (item.face->graph ? '1' : '0');
    }
  // Their figures share one size too, which holds while no figure gains or loses a digit.
  const std::string figures_key = row_figures_key(row);
  if (key != row_key_ || figures_key != row_figures_key_) {
    if (key != row_key_) row_captions_ = row_captions(row, host);
    row_key_ = key;
    row_figures_key_ = figures_key;
    row_figures_ = row_figures(row, row_captions_);
    for (auto& [id, item] : items_)
      if (item.face)
        item.item->set_images(readout_face_images(*item.face, row_captions_, row_figures_), true);
    return;
  }
  if (changed && changed->face)
    changed->item->set_images(readout_face_images(*changed->face, row_captions_, row_figures_),
                              true);
}

void DesktopHost::set_status_image(std::string_view id, const std::vector<std::uint8_t>& rgba,
                                   int width, int height, bool is_template) {
  on_main([this, id = std::string(id), rgba, width, height, is_template] {
    if (auto* item = find_item(id)) item->set_image(rgba, width, height, is_template);
  });
}

}  // namespace brevolin
