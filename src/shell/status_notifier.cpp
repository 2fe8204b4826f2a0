/*
 * Serves one status-bar item over D-Bus on the connection it is given: the item interface at one
 * path and, when there are menu entries, a dbusmenu tree at another, both answered from in-memory
 * state through one shared vtable. The constructor flattens the menu tree into numbered ids,
 * registers the objects and only then asks for the item's own bus name. Setters change the state,
 * emit the matching change signal, and call the on_showable hook when showable() turns true. Every
 * menu read or menu call bumps a counter and calls the on_menu_read hook. When a picture folder is
 * set and no icon name is, the picture is also kept as a PNG file there.
 */
#include "shell/status_notifier.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <string_view>
#include <utility>

#include "menubar/accelerators.h"

namespace brevolin {
namespace {

// emit picks the path by comparing the interface pointer with MENU_IFACE, so callers must pass
// these constants themselves, not equal strings built elsewhere.
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_IFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_IFACE = "com.canonical.dbusmenu";

// Introspection data for the item object; the property and method names must match what
// get_property and call answer, since GDBus checks incoming calls against this description before
// on_method runs.
const char* ITEM_XML =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<property name='XAyatanaLabel' type='s' access='read'/>"
    "<property name='XAyatanaLabelGuide' type='s' access='read'/>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' "
    "direction='in'/></method>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' "
    "direction='in'/></method>"
    "<method name='XAyatanaSecondaryActivate'><arg type='u' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewAttentionIcon'/><signal name='NewOverlayIcon'/>"
    "<signal name='NewIconThemePath'><arg type='s'/></signal>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "<signal name='XAyatanaNewLabel'><arg type='s'/><arg type='s'/></signal>"
    "</interface></node>";

// GetLayout's output type here, (u(ia{sv}av)), is the shape that call builds from menu_revision_
// and menu_layout.
const char* MENU_XML =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' "
    "direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' "
    "direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='in'/><arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' "
    "direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' "
    "direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/><arg type='ai' "
    "direction='out'/>"
    "<arg type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "</interface></node>";

GDBusNodeInfo* node_info(const char* xml) {
  // Parsed once for the life of the process; the infos are immutable.
  return g_dbus_node_info_new_for_xml(xml, nullptr);
}

// The function-local static parses the XML on first use only, with thread-safe initialisation, and
// is never freed; each XML holds exactly one interface, hence index 0.
GDBusInterfaceInfo* item_info() {
  static GDBusNodeInfo* info = node_info(ITEM_XML);
  return info->interfaces[0];
}

GDBusInterfaceInfo* menu_info() {
  static GDBusNodeInfo* info = node_info(MENU_XML);
  return info->interfaces[0];
}

// GDBus hands back as user data the item passed at registration, so both objects route here to the
// same StatusNotifierItem.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
               const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->call(iface, method, params, inv);
}

// A null from get_property becomes an UnknownProperty error, which is how the label properties are
// hidden when no label is offered.
GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                          const gchar* name, GError** error, gpointer self) {
  GVariant* v = static_cast<StatusNotifierItem*>(self)->get_property(iface, name);
  if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return v;
}

// No set_property handler: every property is read-only.
const GDBusInterfaceVTable VTABLE = {on_method, on_get_property, nullptr, {}};

}  // namespace

namespace {

// Qt's name for a GDK key name; Qt's dbusmenu itself turns "plus" and "minus" into the signs.
std::string qt_key(const std::string& gdk) {
  // GDK key names that Qt writes differently; a name found here is replaced outright.
  static constexpr std::pair<std::string_view, std::string_view> kSigns[] = {
      {"comma", ","},        {"period", "."},    {"equal", "="},
      {"slash", "/"},        {"semicolon", ";"}, {"bracketleft", "["},
      {"bracketright", "]"}, {"space", "Space"}, {"Escape", "Esc"}};
  for (const auto& [name, qt] : kSigns)
    if (gdk == name) return std::string(qt);
  // One-character keys are upper-cased, e.g. "a" gives "A"; longer names such as "F5" pass through
  // unchanged.
  if (gdk.size() == 1) return std::string(1, static_cast<char>(std::toupper(gdk[0])));
  return gdk;
}

}  // namespace

// Returns nullopt when gtk_accelerator rejects the accelerator. For example, a GTK form
// "<Primary><Shift>comma" gives {"Control", "Shift", ","} with qt set, and {"Control", "Shift",
// "comma"} without.
std::optional<std::vector<std::string>> dbusmenu_shortcut(const std::string& accelerator, bool qt) {
  // Read as the window's menus read it; dbusmenu then wants each modifier by name and the key as
  // the host's toolkit names it, or hosts show no shortcut at all.
  const std::optional<std::string> gtk = gtk_accelerator(accelerator);
  if (!gtk) return std::nullopt;
  static constexpr std::pair<std::string_view, const char*> kModifiers[] = {
      {"<Primary>", "Control"}, {"<Shift>", "Shift"}, {"<Alt>", "Alt"}, {"<Super>", "Super"}};
  std::vector<std::string> keys;
  std::string_view rest = *gtk;
  // Each tag is looked for once, in the table's order, so all of them are split off only when the
  // string carries them in that order; anything left stays part of the key.
  for (const auto& [tag, name] : kModifiers)
    if (rest.starts_with(tag)) {
      keys.emplace_back(name);
      rest.remove_prefix(tag.size());
    }
  keys.emplace_back(qt ? qt_key(std::string(rest)) : std::string(rest));
  return keys;
}

// Items are expected to be made on the registrar's thread; the bus reference is held until the
// destructor.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::string id,
                                       std::vector<MenuEntry> menu,
                                       StatusNotifierCallbacks callbacks, std::string remembered_as)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      id_(std::move(id)),
      remembered_as_(remembered_as.empty() ? id_ : std::move(remembered_as)),
      menu_(std::move(menu)),
      callbacks_(std::move(callbacks)) {
  // Shared by all items in the process: with the pid it makes each item's name distinct, e.g. pid
  // 1234 gives "...-1234-1" and then "...-1234-2". It is atomic so that items made on different
  // threads still differ.
  static std::atomic<int> counter{0};
  bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);

  // Flatten the menu tree into dbusmenu ids (0 is the root).
  items_.push_back({});
  // Numbers entries depth-first in pre-order. A menu [A, Sub[B], C] gives A=1, Sub=2, B=3, C=4,
  // with root children {1,2,4} and Sub's children {3}. items_ keeps pointers into menu_, so menu_
  // must not change after this.
  std::function<void(const std::vector<MenuEntry>&, std::int32_t)> add =
      [&](const std::vector<MenuEntry>& list, std::int32_t parent) {
        for (const auto& e : list) {
          auto idx = static_cast<std::int32_t>(items_.size());
          // The parent's slot is reached by index rather than by a kept reference, because
          // push_back may move items_.
          items_.push_back({parent, &e, {}});
          items_[static_cast<std::size_t>(parent)].children.push_back(idx);
          if (e.kind == MenuEntry::Kind::submenu) add(e.children, idx);
        }
      };
  add(menu_, 0);

  // The objects are registered before the name is requested, so a watcher that looks once the name
  // appears already finds them.
  item_reg_ = g_dbus_connection_register_object(bus_, ITEM_PATH, item_info(), &VTABLE, this,
                                                nullptr, nullptr);
  // With no entries no menu object exists, and the Menu property reports "/".
  if (!menu_.empty())
    menu_reg_ = g_dbus_connection_register_object(bus_, MENU_PATH, menu_info(), &VTABLE, this,
                                                  nullptr, nullptr);
  // DO_NOT_QUEUE makes the request fail instead of waiting when the name is taken; no handlers are
  // given, so neither outcome is reported here.
  name_id_ =
      g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   nullptr, nullptr, nullptr, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Runs while picture_folder_ is still set, so both picture names are unlinked.
  remove_picture_files();
  if (name_id_) g_bus_unown_name(name_id_);
  if (menu_reg_) g_dbus_connection_unregister_object(bus_, menu_reg_);
  if (item_reg_) g_dbus_connection_unregister_object(bus_, item_reg_);
  g_object_unref(bus_);
}

void StatusNotifierItem::emit(const char* iface, const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(bus_, nullptr, iface == MENU_IFACE ? MENU_PATH : ITEM_PATH, iface,
                                signal, params, nullptr);
}

// Counts every menu property read and menu method call; the registrar compares this count against
// the one saved when it announced the item.
void StatusNotifierItem::menu_read() {
  ++menu_reads_;
  if (on_menu_read_) on_menu_read_();
}

void StatusNotifierItem::note_showable(bool was_showable) {
  // Fires only on a change from not showable to showable, never for changes made while the item is
  // already showable.
  if (!was_showable && showable() && on_showable_) on_showable_();
}

void StatusNotifierItem::emit_label() {
  // The title doubles as the label, so the label signal carries title_ together with the guide.
  if (label_offered_)
    emit(ITEM_IFACE, "XAyatanaNewLabel",
         g_variant_new("(ss)", title_.c_str(), label_guide_.c_str()));
}

// nullopt and the empty string count as the same title, so a change between them sends nothing.
void StatusNotifierItem::set_title(const std::optional<std::string>& title) {
  std::string t = title.value_or("");
  if (t == title_) return;
  const bool was_showable = showable();
  title_ = t;
  emit_label();
  emit(ITEM_IFACE, "NewTitle", nullptr);
  note_showable(was_showable);
}

void StatusNotifierItem::set_label_guide(const std::string& guide) {
  if (guide == label_guide_) return;
  label_guide_ = guide;
  emit_label();
}

void StatusNotifierItem::set_label_offered(bool offered) {
  if (offered == label_offered_) return;
  const bool was_showable = showable();
  label_offered_ = offered;
  emit_label();
  note_showable(was_showable);
}

void StatusNotifierItem::set_remembered_as(const std::string& name) {
  // The value is only stored, with no signal; hosts see the new Id the next time they read it.
  remembered_as_ = name.empty() ? id_ : name;
}

void StatusNotifierItem::set_tooltip(const std::optional<std::string>& tooltip) {
  std::string t = tooltip.value_or("");
  if (t == tooltip_) return;
  tooltip_ = t;
  emit(ITEM_IFACE, "NewToolTip", nullptr);
}

void StatusNotifierItem::set_name(const std::string& name) {
  if (name == name_) return;
  // name_ backs the Title property, while title_ backs the label.
  name_ = name;
  emit(ITEM_IFACE, "NewTitle", nullptr);
}

void StatusNotifierItem::set_image(const std::vector<std::uint8_t>& rgba, int width, int height,
                                   bool is_template) {
  set_images({ItemImage{rgba, width, height}}, is_template);
}

void StatusNotifierItem::set_images(std::vector<ItemImage> images, bool is_template) {
  // Same images and template flag: nothing is rewritten and no signal is sent.
  if (images == images_ && is_template == template_) return;
  const bool was_showable = showable();
  images_ = std::move(images);
  template_ = is_template;
  write_picture_file();
  emit(ITEM_IFACE, "NewIcon", nullptr);
  note_showable(was_showable);
}

void StatusNotifierItem::set_tint(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Stored even for a non-template picture so a later template picture is painted with it, but
  // only a template picture is repainted now.
  if (tint_[0] == r && tint_[1] == g && tint_[2] == b) return;
  tint_[0] = r;
  tint_[1] = g;
  tint_[2] = b;
  if (!template_) return;
  write_picture_file();
  emit(ITEM_IFACE, "NewIcon", nullptr);
}

void StatusNotifierItem::set_picture_folder(const std::string& folder) {
  if (folder == picture_folder_) return;
  // Files under the old folder are deleted before the folder changes, since their path is built
  // from picture_folder_.
  remove_picture_files();
  picture_folder_ = folder;
  write_picture_file();
  emit(ITEM_IFACE, "NewIcon", nullptr);
}

void StatusNotifierItem::write_picture_file() {
  // A named icon takes precedence: no file is written while icon_name_ is set.
  if (picture_folder_.empty() || !icon_name_.empty()) return;
  const ItemImage* largest = nullptr;
  // Chooses the valid image with the largest area; images with zero size or a buffer shorter than
  // width*height*4 bytes are skipped.
  for (const ItemImage& image : images_)
    if (image.width > 0 && image.height > 0 &&
        image.rgba.size() >=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4 &&
        (!largest || image.width * image.height > largest->width * largest->height))
      largest = &image;
  // Without a picture the host would draw its "missing" icon: a sliver of nothing instead, which
  // it scales to its icon height and no wider.
  const ItemImage blank{std::vector<std::uint8_t>(22 * 4, 0), 1, 22};
  if (!largest) largest = &blank;
  // Painted as the pixmaps are; the host reloads only an icon whose name changed, so each new
  // picture gets the other of two names, and the one the host was pointed at before stays until
  // the next, however late the host reads it.
  std::vector<std::uint8_t> rgba = largest->rgba;
  // A template picture keeps each pixel's alpha and takes the tint for its colour channels.
  if (template_)
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
      for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = tint_[c];
  // The pixbuf borrows rgba without a destroy function, and rgba lives until the unref below.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, largest->width,
                               largest->height, largest->width * 4, nullptr, nullptr);
  // picture_turn_ alternates the suffix: turn 1 writes "-1.png", the next call "-0.png", then
  // "-1.png" again.
  const std::string path =
      picture_folder_ + "/" + bus_name_ + "-" + std::to_string(++picture_turn_ % 2) + ".png";
  const std::string partial = path + ".part";
  // Whole or not at all: the host may read it at any moment.
  if (gdk_pixbuf_save(pixbuf, partial.c_str(), "png", nullptr, nullptr) &&
      ::rename(partial.c_str(), path.c_str()) == 0) {
    picture_file_ = path;
  } else {
    ::unlink(partial.c_str());
    // On any failure both files go and picture_file_ is cleared, so IconName reads empty until a
    // later write succeeds.
    remove_picture_files();
  }
  g_object_unref(pixbuf);
}

void StatusNotifierItem::remove_picture_files() {
  if (picture_folder_.empty()) return;
  for (int turn = 0; turn < 2; ++turn)
    ::unlink((picture_folder_ + "/" + bus_name_ + "-" + std::to_string(turn) + ".png").c_str());
  picture_file_.clear();
}

// A non-empty name replaces the file; clearing the name writes the file again from the stored
// images.
void StatusNotifierItem::set_icon_name(const std::string& name, const std::string& theme_path) {
  if (name == icon_name_ && theme_path == icon_theme_path_) return;
  const bool was_showable = showable();
  bool path_changed = theme_path != icon_theme_path_;
  icon_name_ = name;
  icon_theme_path_ = theme_path;
  if (icon_name_.empty())
    write_picture_file();
  else
    remove_picture_files();
  if (path_changed)
    emit(ITEM_IFACE, "NewIconThemePath", g_variant_new("(s)", icon_theme_path_.c_str()));
  emit(ITEM_IFACE, "NewIcon", nullptr);
  note_showable(was_showable);
}

void StatusNotifierItem::set_qt_shortcuts(bool qt) {
  if (qt == qt_shortcuts_) return;
  qt_shortcuts_ = qt;
  // Bumps the revision and sends LayoutUpdated for parent 0, so hosts fetch the whole menu again
  // with the shortcut keys named the new way.
  if (!menu_.empty()) emit(MENU_IFACE, "LayoutUpdated", g_variant_new("(ui)", ++menu_revision_, 0));
}

// Converts each valid image from RGBA to ARGB; for example, a pixel (10, 20, 30, 255) becomes the
// bytes (255, 10, 20, 30), and a template image replaces the three colour bytes with the tint.
GVariant* StatusNotifierItem::pixmap_variant() const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  for (const ItemImage& image : images_) {
    const std::size_t n =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (n == 0 || image.rgba.size() < n * 4) continue;
    // ARGB32 in network byte order.
    std::vector<std::uint8_t> argb(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = &image.rgba[i * 4];
      argb[i * 4] = p[3];
      argb[i * 4 + 1] = template_ ? tint_[0] : p[0];
      argb[i * 4 + 2] = template_ ? tint_[1] : p[1];
      argb[i * 4 + 3] = template_ ? tint_[2] : p[2];
    }
    // The bytes are copied into the variant, so argb may go out of scope afterwards.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", image.width, image.height, bytes);
  }
  return g_variant_builder_end(&b);
}

GVariant* StatusNotifierItem::get_property(const char* iface, const char* name) {
  const std::string n = name;
  if (std::string(iface) == MENU_IFACE) {
    // Counted before the name is checked, so even a read of an unknown menu property counts as a
    // menu read.
    menu_read();
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(("brevolin-" + remembered_as_).c_str());
  if (n == "Title") return g_variant_new_string(name_.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // A theme name when set, otherwise the path of the written file, which is empty when none has
  // been written.
  if (n == "IconName")
    return g_variant_new_string(icon_name_.empty() ? picture_file_.c_str() : icon_name_.c_str());
  if (n == "IconPixmap") return pixmap_variant();
  if (n == "IconThemePath") return g_variant_new_string(icon_theme_path_.c_str());
  // Served so hosts that read every property find them; this item never overlays or blinks.
  if (n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap")
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  if (n == "ToolTip") {
    GVariant* empty = g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    return g_variant_new("(s@a(iiay)ss)", "", empty, tooltip_.c_str(), "");
  }
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (n == "Menu") return g_variant_new_object_path(menu_.empty() ? "/" : MENU_PATH);
  // Left out, not empty, where the host must not see a label (answered as no such property).
  if (n == "XAyatanaLabel" && label_offered_) return g_variant_new_string(title_.c_str());
  if (n == "XAyatanaLabelGuide" && label_offered_)
    return g_variant_new_string(label_guide_.c_str());
  return nullptr;
}

void StatusNotifierItem::dispatch_event(std::int32_t id, const std::string& event) {
  // Only "clicked" on a non-root entry acts, and only custom entries reach the callback; callers
  // must already have checked that the id is in range.
  if (event != "clicked" || id == 0) return;
  const MenuEntry* e = items_[static_cast<std::size_t>(id)].entry;
  if (e->kind == MenuEntry::Kind::custom && callbacks_.menu_item) callbacks_.menu_item(e->id);
}

GVariant* StatusNotifierItem::menu_item_properties(std::int32_t id) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  // The root and submenus announce that they have children; the root has no entry, so it gets
  // nothing else.
  if (id == 0 || items_[static_cast<std::size_t>(id)].entry->kind == MenuEntry::Kind::submenu) {
    g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
  }
  if (id != 0) {
    const MenuEntry& e = *items_[static_cast<std::size_t>(id)].entry;
    if (e.kind == MenuEntry::Kind::separator) {
      g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
    } else {
      g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(e.label.c_str()));
      g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(TRUE));
      if (e.accelerator) {
        if (auto keys = dbusmenu_shortcut(*e.accelerator, qt_shortcuts_)) {
          GVariantBuilder outer;
          g_variant_builder_init(&outer, G_VARIANT_TYPE("aas"));
          GVariantBuilder inner;
          g_variant_builder_init(&inner, G_VARIANT_TYPE("as"));
          for (const auto& k : *keys) g_variant_builder_add(&inner, "s", k.c_str());
          g_variant_builder_add_value(&outer, g_variant_builder_end(&inner));
          g_variant_builder_add(&b, "{sv}", "shortcut", g_variant_builder_end(&outer));
        }
      }
    }
  }
  return g_variant_builder_end(&b);
}

// A negative depth means every level, 0 means no children, and n means n levels. From the root
// with depth 1, each child is built with depth 0 and so carries no grandchildren.
GVariant* StatusNotifierItem::menu_layout(std::int32_t parent, std::int32_t depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (std::int32_t child : items_[static_cast<std::size_t>(parent)].children)
      g_variant_builder_add(&children, "v", menu_layout(child, depth < 0 ? -1 : depth - 1));
  }
  return g_variant_new("(i@a{sv}@av)", parent, menu_item_properties(parent),
                       g_variant_builder_end(&children));
}

void StatusNotifierItem::call(const char* iface_c, const char* method_c, GVariant* params,
                              GDBusMethodInvocation* inv) {
  const std::string iface = iface_c, method = method_c;
  // Ids index items_ directly; 0 is the root, and any negative or too-large id is refused.
  auto valid = [&](std::int32_t id) {
    return id >= 0 && static_cast<std::size_t>(id) < items_.size();
  };
  if (iface == ITEM_IFACE) {
    if (method == "Activate") {
      gint32 x = 0, y = 0;
      g_variant_get(params, "(ii)", &x, &y);
      // Answered before the callback, which may take a while or end the process.
      g_dbus_method_invocation_return_value(inv, nullptr);
      if (callbacks_.activate) callbacks_.activate(x, y);
      return;
    }
    if (method == "XAyatanaSecondaryActivate") {
      g_dbus_method_invocation_return_value(inv, nullptr);
      if (callbacks_.secondary_activate) callbacks_.secondary_activate();
      return;
    }
    // Right clicks open the menu in the host; nothing else to do here.
    g_dbus_method_invocation_return_value(inv, nullptr);
    return;
  }
  // Every method call on the menu interface counts as a read, including unknown ones.
  menu_read();
  if (method == "GetLayout") {
    gint32 parent = 0, depth = -1;
    GVariant* names = nullptr;
    // The property-name filter is ignored: every property is always returned.
    g_variant_get(params, "(ii@as)", &parent, &depth, &names);
    if (names) g_variant_unref(names);
    if (!valid(parent)) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown item");
      return;
    }
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(u@(ia{sv}av))", menu_revision_, menu_layout(parent, depth)));
  } else if (method == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(params, "(ai@as)", &ids, &names);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id;
    // Unknown ids are skipped silently rather than reported.
    while (g_variant_iter_next(ids, "i", &id))
      if (valid(id)) g_variant_builder_add(&b, "(i@a{sv})", id, menu_item_properties(id));
    g_variant_iter_free(ids);
    if (names) g_variant_unref(names);
    g_dbus_method_invocation_return_value(inv,
                                          g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b)));
  } else if (method == "GetProperty") {
    gint32 id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    // Builds the item's whole property set and picks the one asked for, so an unknown name answers
    // InvalidArgs just as an unknown id does.
    GVariant* props = valid(id) ? menu_item_properties(id) : nullptr;
    GVariant* v = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
    // The dictionary is still floating; sinking and then dropping it frees it, while v keeps its
    // own reference.
    if (props) g_variant_unref(g_variant_ref_sink(props));
    if (!v) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown property");
      return;
    }
    g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", v));
    g_variant_unref(v);
  } else if (method == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* data = nullptr;
    guint32 ts = 0;
    g_variant_get(params, "(i&s@vu)", &id, &event, &data, &ts);
    std::string ev = event ? event : "";
    if (data) g_variant_unref(data);
    if (!valid(id)) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown item");
      return;
    }
    // Answered before acting: the action may end the process.
    g_dbus_method_invocation_return_value(inv, nullptr);
    dispatch_event(id, ev);
  } else if (method == "EventGroup") {
    // Xfce's menus send every click this way; each event counts on its own, unknown ids are
    // reported back, and a group of nothing but unknown ids is an error.
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    std::vector<std::pair<std::int32_t, std::string>> known;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::size_t count = 0;
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* data = nullptr;
    guint32 ts = 0;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, &data, &ts)) {
      ++count;
      if (valid(id))
        known.emplace_back(id, event ? event : "");
      else
        g_variant_builder_add(&errors, "i", id);
      // Each "v" taken from the iterator is a new reference, so it is dropped on every pass.
      g_variant_unref(data);
    }
    g_variant_iter_free(events);
    // An empty group passes and gets an empty error list back; only a group in which every id is
    // unknown fails.
    if (count > 0 && known.empty()) {
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown items");
      return;
    }
    g_dbus_method_invocation_return_value(inv,
                                          g_variant_new("(@ai)", g_variant_builder_end(&errors)));
    // Dispatched only after the reply has gone out, in the order the events came.
    for (const auto& [item, ev] : known) dispatch_event(item, ev);
  } else if (method == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(params, "(i)", &id);
    if (!valid(id)) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown item");
      return;
    }
    // FALSE tells the host that nothing in the menu needs refreshing before it is shown.
    g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
  } else if (method == "AboutToShowGroup") {
    // The menu never changes, so no item needs an update; unknown ids are reported back.
    GVariantIter* ids = nullptr;
    g_variant_get(params, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::size_t count = 0, found = 0;
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      ++count;
      if (valid(id))
        ++found;
      else
        g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(ids);
    if (count > 0 && found == 0) {
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "unknown items");
      return;
    }
    // No id ever needs an update, so this list is always empty.
    GVariant* updates = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(@ai@ai)", updates, g_variant_builder_end(&errors)));
  } else {
    // Reached for any menu-interface method not handled above.
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "unknown method");
  }
}

}  // namespace brevolin
