// The app menu as a GTK menu bar above the main window's page. Custom items go to the program's
// menu handler; the Edit items forward to WebKit's editing commands, so text fields keep their
// keys (GTK runs the window's accelerators before the focused widget sees the key).
#include "menubar/accelerators.h"
#include "shell/hosts/desktop/desktop_host.h"

namespace brevolin {
namespace {

// Items pass these values to on_standard_window_item as an int, which casts them back, so both
// sides rely on the same order.
enum class WindowAction { hide, minimize, zoom, close, fullscreen };

// Each item owns one of these, and it is freed with the item; on_activate routes by whichever
// field is set, checking edit_command first, then window, then falling back to id.
struct ItemAction {
  DesktopHost* host;
  std::string id;                      // custom items
  const char* edit_command = nullptr;  // Edit items
  std::optional<WindowAction> window;  // Window items
};

// A null label means the platform has no such item, and fill skips the entry.
struct StandardLook {
  const char* label;
  const char* accelerator;  // GTK form, or null
  const char* edit_command;
  std::optional<WindowAction> window;
};

// For example, copy yields label "Copy", shortcut "<Primary>c" and WebKit's copy command; zoom
// yields only a window action with no shortcut.
StandardLook standard_look(StandardItem item) {
  switch (item) {
    case StandardItem::undo: return {"Undo", "<Primary>z", WEBKIT_EDITING_COMMAND_UNDO, {}};
    case StandardItem::redo: return {"Redo", "<Primary><Shift>z", WEBKIT_EDITING_COMMAND_REDO, {}};
    case StandardItem::cut: return {"Cut", "<Primary>x", WEBKIT_EDITING_COMMAND_CUT, {}};
    case StandardItem::copy: return {"Copy", "<Primary>c", WEBKIT_EDITING_COMMAND_COPY, {}};
    case StandardItem::paste: return {"Paste", "<Primary>v", WEBKIT_EDITING_COMMAND_PASTE, {}};
    case StandardItem::select_all:
      return {"Select All", "<Primary>a", WEBKIT_EDITING_COMMAND_SELECT_ALL, {}};
    case StandardItem::hide: return {"Hide", nullptr, nullptr, WindowAction::hide};
    case StandardItem::minimize: return {"Minimize", nullptr, nullptr, WindowAction::minimize};
    case StandardItem::zoom: return {"Zoom", nullptr, nullptr, WindowAction::zoom};
    case StandardItem::close_window:
      return {"Close Window", "<Primary>w", nullptr, WindowAction::close};
    case StandardItem::fullscreen:
      return {"Enter Full Screen", "F11", nullptr, WindowAction::fullscreen};
    // No Linux meaning: hosts leave these out.
    case StandardItem::hide_others:
    case StandardItem::show_all: return {nullptr, nullptr, nullptr, {}};
  }
  // Any value outside the listed cases gets the empty look as well, so it never reaches the bar.
  return {nullptr, nullptr, nullptr, {}};
}

// An item without attached data does nothing.
void on_activate(GtkMenuItem* item, gpointer) {
  auto* action = static_cast<ItemAction*>(g_object_get_data(G_OBJECT(item), "brevolin-action"));
  if (!action) return;
  if (action->edit_command)
    action->host->on_edit_command(action->edit_command);
  else if (action->window)
    action->host->on_standard_window_item(static_cast<int>(*action->window));
  else
    action->host->on_menu_activate(action->id);
}

// A null text, as from standard items without shortcuts, adds nothing.
void add_accelerator(GtkWidget* item, GtkAccelGroup* accel, const char* text) {
  if (!text) return;
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(text, &key, &mods);
  // A text GTK cannot read leaves the item without a shortcut.
  if (key != 0) gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
}

// The item takes ownership of `action` and deletes it when the item is destroyed, so tearing down
// a bar frees all of its actions.
GtkWidget* action_item(const char* label, ItemAction* action) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_object_set_data_full(G_OBJECT(item), "brevolin-action", action,
                         [](gpointer p) { delete static_cast<ItemAction*>(p); });
  g_signal_connect(item, "activate", G_CALLBACK(on_activate), nullptr);
  return item;
}

// Every nested menu shares the one accelerator group, so shortcuts inside submenus still fire from
// the window.
void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, GtkAccelGroup* accel,
          DesktopHost* host) {
  for (const MenuEntry& e : entries) {
    GtkWidget* item = nullptr;
    switch (e.kind) {
      case MenuEntry::Kind::separator: item = gtk_separator_menu_item_new(); break;
      case MenuEntry::Kind::submenu: {
        item = gtk_menu_item_new_with_label(e.label.c_str());
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel);
        fill(GTK_MENU_SHELL(menu), e.children, accel, host);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        break;
      }
      case MenuEntry::Kind::custom: {
        item = action_item(e.label.c_str(), new ItemAction{host, e.id, nullptr, {}});
        // gtk_accelerator converts the program's shortcut into GTK's form; when it cannot, the
        // item has no shortcut.
        if (e.accelerator) {
          auto text = gtk_accelerator(*e.accelerator);
          add_accelerator(item, accel, text ? text->c_str() : nullptr);
        }
        break;
      }
      case MenuEntry::Kind::standard: {
        StandardLook look = standard_look(*e.standard);
        // Skipping here matters, since appending the null item below would fail.
        if (!look.label) continue;
        // A label given in the entry overrides the standard one, but the action and shortcut stay
        // standard.
        std::string label = e.label.empty() ? look.label : e.label;
        item = action_item(label.c_str(), new ItemAction{host, {}, look.edit_command, look.window});
        add_accelerator(item, accel, look.accelerator);
        break;
      }
    }
    gtk_menu_shell_append(shell, item);
  }
}

}  // namespace

// Only the main window carries the bar; without it the call does nothing and the menu is not kept.
void DesktopHost::set_app_menu(const std::vector<MenuEntry>& menu) {
  Surface* s = surface(kWindowLabel);
  if (!s) return;
  // A menu set again replaces the one before, its shortcuts with it; the old items go before
  // the entries they point into.
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  if (menu_accel_) gtk_window_remove_accel_group(GTK_WINDOW(s->window), menu_accel_);
  app_menu_ = menu;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(s->window), accel);
  GtkWidget* bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(bar), app_menu_, accel, this);
  // The window now holds the group's reference, so menu_accel_ is a borrowed pointer used only to
  // detach it later.
  g_object_unref(accel);
  menu_accel_ = accel;  // the window holds it
  menu_bar_ = bar;      // the box holds it
  // The view was packed at the end; moving the bar to index 0 keeps it above the page.
  gtk_box_pack_start(GTK_BOX(s->box), bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(s->box), bar, 0);
  gtk_widget_show_all(bar);
}

void DesktopHost::on_menu_activate(const std::string& id) {
  if (handlers_.on_menu_event) handlers_.on_menu_event(id);
}

void DesktopHost::on_edit_command(const char* command) {
  if (Surface* s = surface(kWindowLabel)) webkit_web_view_execute_editing_command(s->view, command);
}

// Hide and Close Window both take the same path as the window's own close button.
void DesktopHost::on_standard_window_item(int which) {
  Surface* s = surface(kWindowLabel);
  if (!s) return;
  GtkWindow* window = GTK_WINDOW(s->window);
  switch (static_cast<WindowAction>(which)) {
    case WindowAction::hide:
    case WindowAction::close: on_window_delete(*s); return;
    case WindowAction::minimize: gtk_window_iconify(window); return;
    case WindowAction::zoom: toggle_maximize_window(kWindowLabel); return;
    case WindowAction::fullscreen: {
      GdkWindow* gdk = gtk_widget_get_window(s->window);
      // An unrealised window, with no GdkWindow yet, counts as not fullscreen, so the item enters
      // fullscreen.
      bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
      if (full)
        gtk_window_unfullscreen(window);
      else
        gtk_window_fullscreen(window);
      return;
    }
  }
}

}  // namespace brevolin
