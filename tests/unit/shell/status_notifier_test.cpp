#include "shell/status_notifier.h"

#include "shell/status_item_registrar.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "menubar/menus.h"
#include "support/private_bus.h"

namespace brevolin {
namespace {

GDBusConnection* connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// The test plays the panel: it owns the watcher's name and records who registers. A listing
// panel also serves the list of what it holds, as real watchers do; it may refuse the first
// announcements, as a tray that takes its name before it serves its object does.
struct Panel {
  GMainContext* ctx;
  GDBusConnection* conn;
  std::vector<std::string> registered;
  bool hold = false;  // keep registrations unanswered
  std::vector<GDBusMethodInvocation*> held;
  bool lists = false;
  int refuse = 0;                     // announcements still to refuse
  std::vector<gint64> registered_at;  // monotonic µs of each registration
  bool drop_after_listing = false;    // lets go of whatever it listed, once it was read
  std::vector<std::string> to_drop;
  std::vector<std::string> listed;
  int list_reads = 0;
  std::function<void(const std::string&)> on_register;  // as each announcement comes
  bool host = true;  // says a host is registered (a tray registers its host after the watcher)
  unsigned reg = 0;

  Panel(GMainContext* c, const std::string& address, bool hold_registrations = false,
        bool listing = false, int refusals = 0, bool with_host = true)
      : ctx(c),
        conn(connect(address)),
        hold(hold_registrations),
        lists(listing),
        refuse(refusals),
        host(with_host) {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
        "<signal name='StatusNotifierHostRegistered'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vt = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
          const char* name = nullptr;
          g_variant_get(params, "(&s)", &name);
          auto* panel = static_cast<Panel*>(self);
          if (panel->on_register) panel->on_register(name);
          panel->registered.push_back(name);
          panel->registered_at.push_back(g_get_monotonic_time());
          if (panel->refuse > 0) {
            --panel->refuse;
            g_dbus_method_invocation_return_dbus_error(
                inv, "org.freedesktop.DBus.Error.UnknownObject", "not served yet");
            return;
          }
          if (std::find(panel->listed.begin(), panel->listed.end(), name) == panel->listed.end())
            panel->listed.push_back(name);
          if (panel->hold)
            panel->held.push_back(inv);
          else
            g_dbus_method_invocation_return_value(inv, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
           GError** error, gpointer self) -> GVariant* {
          auto* panel = static_cast<Panel*>(self);
          if (g_str_equal(property, "IsStatusNotifierHostRegistered"))
            return g_variant_new_boolean(panel->host);
          ++panel->list_reads;
          if (!panel->lists) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no list");
            return nullptr;
          }
          std::vector<const char*> names;
          for (const auto& n : panel->listed) names.push_back(n.c_str());
          if (panel->drop_after_listing) panel->to_drop = panel->listed;
          return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
        },
        nullptr,
        {}};
    reg = g_dbus_connection_register_object(conn, "/StatusNotifierWatcher", info->interfaces[0],
                                            &vt, this, nullptr, nullptr);
    GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u));
    if (r) g_variant_unref(r);
  }
  // Lets go of an item as a host that lost track of it does.
  void drop(const std::string& name) {
    std::erase(listed, name);
    g_dbus_connection_emit_signal(conn, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemUnregistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
  }
  void host_registers() {
    host = true;
    g_dbus_connection_emit_signal(conn, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                  nullptr, nullptr);
  }
  ~Panel() {
    g_dbus_connection_unregister_object(conn, reg);
    // Closed, so the watcher's name goes with the panel.
    g_dbus_connection_close_sync(conn, nullptr, nullptr);
    g_object_unref(conn);
  }

  // A blocking call made from another thread while this one keeps the main context turning, so
  // the item (served on this thread) can answer.
  GVariant* call(const char* dest, const char* path, const char* iface, const char* method,
                 GVariant* params) {
    std::atomic<bool> done{false};
    GVariant* out = nullptr;
    g_variant_ref_sink(params);
    std::thread t([&] {
      out = g_dbus_connection_call_sync(conn, dest, path, iface, method, params, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
      done = true;
      g_main_context_wakeup(ctx);
    });
    while (!done) g_main_context_iteration(ctx, TRUE);
    t.join();
    g_variant_unref(params);
    return out;
  }
  GVariant* property(const std::string& bus_name, const char* name) {
    GVariant* r = call(bus_name.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                       "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }
  void spin_until(const std::function<bool()>& pred) {
    for (int i = 0; i < 6000 && !pred(); ++i) g_main_context_iteration(ctx, FALSE), g_usleep(1000);
  }
};

// Items are announced once they have a picture.
void give_picture(StatusNotifierItem& item) {
  item.set_image(std::vector<std::uint8_t>(4, 0), 1, 1, true);
}

TEST(StatusNotifier, ServesItsPropertiesMenuAndClicks) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    Panel panel(ctx, bus.address());
    GDBusConnection* app_conn = connect(bus.address());
    std::vector<std::pair<int, int>> clicks;
    std::vector<std::string> chosen;
    StatusNotifierItem item(app_conn, "main", build_tray_menu(),
                            {[&](int x, int y) { clicks.emplace_back(x, y); },
                             [&](const std::string& id) { chosen.push_back(id); }});
    StatusItemRegistrar registrar(app_conn);
    give_picture(item);
    registrar.add(&item);
    panel.spin_until([&] { return item.registered(); });
    ASSERT_TRUE(item.registered());
    ASSERT_EQ(panel.registered, std::vector<std::string>{item.bus_name()});

    item.set_title(std::string("CPU 12%  RAM 40%"));
    item.set_tooltip(std::string("Brevolin \u2014 Your computer is running comfortably"));
    std::vector<std::uint8_t> rgba(72 * 36 * 4, 0);
    rgba[(32 * 72 + 0) * 4 + 3] = 70;
    item.set_image(rgba, 72, 36, true);

    GVariant* label = panel.property(item.bus_name(), "XAyatanaLabel");
    ASSERT_TRUE(label);
    EXPECT_STREQ(g_variant_get_string(label, nullptr), "CPU 12%  RAM 40%");
    g_variant_unref(label);

    GVariant* tip = panel.property(item.bus_name(), "ToolTip");
    ASSERT_TRUE(tip);
    const char* tip_title = nullptr;
    g_variant_get_child(tip, 2, "&s", &tip_title);
    EXPECT_STREQ(tip_title, "Brevolin \u2014 Your computer is running comfortably");
    g_variant_unref(tip);

    GVariant* pix = panel.property(item.bus_name(), "IconPixmap");
    ASSERT_TRUE(pix);
    ASSERT_EQ(g_variant_n_children(pix), 1u);
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pix, 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 72);
    EXPECT_EQ(h, 36);
    gsize n = 0;
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    ASSERT_EQ(n, 10368u);
    EXPECT_EQ(data[(32 * 72) * 4], 70) << "alpha leads each ARGB pixel";
    EXPECT_EQ(data[(32 * 72) * 4 + 1], 255) << "a template is painted in the tint";
    g_variant_unref(bytes);
    g_variant_unref(pix);

    GVariant* r = panel.call(item.bus_name().c_str(), "/StatusNotifierItem",
                             "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 6));
    ASSERT_TRUE(r);
    g_variant_unref(r);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{5, 6}}));

    GVariant* layout =
        panel.call(item.bus_name().c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                   g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_TRUE(layout);
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    ASSERT_EQ(g_variant_n_children(children), 4u);
    std::vector<std::string> labels;
    gint32 quit_id = -1;
    for (gsize i = 0; i < 4; ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      g_variant_get_child(child, 0, "i", &id);
      GVariant* props = g_variant_get_child_value(child, 1);
      const char* lbl = nullptr;
      const char* type = nullptr;
      if (g_variant_lookup(props, "label", "&s", &lbl)) labels.push_back(lbl);
      if (g_variant_lookup(props, "type", "&s", &type))
        labels.push_back(std::string("<") + type + ">");
      if (lbl && std::string(lbl) == "Quit Brevolin") quit_id = id;
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open Brevolin", "Preferences\u2026", "<separator>",
                                                "Quit Brevolin"}));

    r = panel.call(item.bus_name().c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                   g_variant_new("(isvu)", quit_id, "clicked", g_variant_new_string(""), 0u));
    ASSERT_TRUE(r);
    g_variant_unref(r);
    EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
    g_object_unref(app_conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

TEST(StatusNotifier, KeepsRunningWithoutAPanel) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    GDBusConnection* conn = connect(bus.address());
    StatusNotifierItem item(conn, "main", {}, {});
    StatusItemRegistrar registrar(conn);
    give_picture(item);
    registrar.add(&item);
    for (int i = 0; i < 50; ++i) g_main_context_iteration(ctx, FALSE), g_usleep(1000);
    EXPECT_FALSE(item.registered());
    item.set_title(std::string("CPU 3%"));
    g_object_unref(conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// dbusmenu names keys as the host's toolkit does: GTK's shows nothing for a bare ",", Qt's
// nothing for "comma".
TEST(StatusNotifier, Shortcuts) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* accelerator;
    std::optional<Keys> gtk, qt;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", Keys{"Control", "q"}, Keys{"Control", "Q"}},
      {"CmdOrCtrl+,", Keys{"Control", "comma"}, Keys{"Control", ","}},
      {"CmdOrCtrl+=", Keys{"Control", "equal"}, Keys{"Control", "="}},
      {"CmdOrCtrl++", Keys{"Control", "plus"}, Keys{"Control", "plus"}},
      {"CmdOrCtrl+-", Keys{"Control", "minus"}, Keys{"Control", "minus"}},
      {"CmdOrCtrl+Ctrl+S", Keys{"Control", "s"}, Keys{"Control", "S"}},
      {"Shift+Alt+F11", Keys{"Shift", "Alt", "F11"}, Keys{"Shift", "Alt", "F11"}},
      {"Esc", Keys{"Escape"}, Keys{"Esc"}},
      {"CmdOrCtrl+Banana", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbusmenu_shortcut(c.accelerator), c.gtk) << c.accelerator;
    EXPECT_EQ(dbusmenu_shortcut(c.accelerator, true), c.qt) << c.accelerator;
  }
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

// Xfce's menus send clicks as event groups, LXQt's as single events: both must act.
TEST(StatusNotifier, EventGroupsActOnEachKnownItemAndReportTheRest) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    Panel panel(ctx, bus.address());
    GDBusConnection* app_conn = connect(bus.address());
    std::vector<std::string> chosen;
    StatusNotifierItem item(app_conn, "main", build_tray_menu(),
                            {nullptr, [&](const std::string& id) { chosen.push_back(id); }});
    StatusItemRegistrar registrar(app_conn);
    give_picture(item);
    registrar.add(&item);
    panel.spin_until([&] { return item.registered(); });
    const std::string name = item.bus_name();
    // Ids 1 to 4: "Open Brevolin", "Preferences…", the separator, "Quit Brevolin".
    struct Case {
      std::vector<std::pair<int, const char*>> events;
      bool ok;
      std::vector<int> errors;
      std::vector<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {{{4, "clicked"}}, true, {}, {"quit"}},
        {{{1, "clicked"}, {99, "clicked"}, {2, "hovered"}}, true, {99}, {"open"}},
        {{{2, "opened"}, {4, "clicked"}}, true, {}, {"quit"}},
        {{{98, "clicked"}, {-1, "clicked"}}, false, {}, {}},
        {{}, true, {}, {}},
    };
    for (const Case& c : cases) {
      chosen.clear();
      GVariantBuilder events;
      g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
      for (const auto& [id, ev] : c.events)
        g_variant_builder_add(&events, "(isvu)", id, ev, g_variant_new_string(""), 0u);
      GVariant* r = panel.call(name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
                               g_variant_new("(@a(isvu))", g_variant_builder_end(&events)));
      ASSERT_EQ(r != nullptr, c.ok);
      if (r) {
        GVariantIter* it = nullptr;
        g_variant_get(r, "(ai)", &it);
        std::vector<int> errors;
        gint32 id;
        while (g_variant_iter_next(it, "i", &id)) errors.push_back(id);
        g_variant_iter_free(it);
        g_variant_unref(r);
        EXPECT_EQ(errors, c.errors);
      }
      EXPECT_EQ(chosen, c.chosen);
    }

    GVariant* r = panel.call(
        name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "AboutToShowGroup",
        g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32,
                                                         std::array<gint32, 3>{0, 1, 77}.data(), 3,
                                                         sizeof(gint32))));
    ASSERT_TRUE(r);
    GVariant* updates = g_variant_get_child_value(r, 0);
    GVariant* errors = g_variant_get_child_value(r, 1);
    EXPECT_EQ(g_variant_n_children(updates), 0u);
    ASSERT_EQ(g_variant_n_children(errors), 1u);
    gint32 bad = 0;
    g_variant_get_child(errors, 0, "i", &bad);
    EXPECT_EQ(bad, 77);
    g_variant_unref(updates);
    g_variant_unref(errors);
    g_variant_unref(r);
    g_object_unref(app_conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// Panels place items in the order they register, so items on connections of their own are
// announced one after another, each once the one before was answered, and again in the same
// order to a panel that starts anew. Reading items come and go meanwhile: a late answer for one
// that went touches nothing, and the next goes on.
TEST(StatusNotifier, AnnouncedOneAfterAnotherInOrder) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    auto panel = std::make_unique<Panel>(ctx, bus.address(), true);
    GDBusConnection* conns[3] = {connect(bus.address()), connect(bus.address()),
                                 connect(bus.address())};
    StatusItemRegistrar registrar(conns[0]);
    std::vector<std::unique_ptr<StatusNotifierItem>> items;
    for (int i = 0; i < 3; ++i) {
      items.push_back(std::make_unique<StatusNotifierItem>(
          conns[i], "item-" + std::to_string(i), build_tray_menu(), StatusNotifierCallbacks{}));
      give_picture(*items.back());
      registrar.add(items.back().get());
    }
    auto names = [&] {
      std::vector<std::string> out;
      for (const auto& item : items) out.push_back(item->bus_name());
      return out;
    };
    const std::vector<std::string> order = names();
    for (std::size_t answered = 0; answered < 3; ++answered) {
      panel->spin_until([&] { return panel->held.size() > answered; });
      for (int i = 0; i < 30; ++i) g_main_context_iteration(ctx, FALSE), g_usleep(1000);
      ASSERT_EQ(panel->held.size(), answered + 1) << "one at a time";
      g_dbus_method_invocation_return_value(panel->held[answered], nullptr);
    }
    EXPECT_EQ(panel->registered, order);
    panel->spin_until([&] { return items[2]->registered(); });
    EXPECT_TRUE(items[2]->registered());

    // The panel restarts: the same order again.
    panel.reset();
    panel = std::make_unique<Panel>(ctx, bus.address());
    panel->spin_until([&] { return panel->registered.size() == 3; });
    EXPECT_EQ(panel->registered, order);

    // A tray brings its watcher up before its host, which reads the list and follows the
    // announcements only then: nothing is announced to it before its host is there, however
    // long that takes, and then soon, not at the wait for a host that never says so.
    panel.reset();
    panel = std::make_unique<Panel>(ctx, bus.address(), false, true, 0, false);
    const gint64 up = g_get_monotonic_time();
    panel->spin_until([&] { return g_get_monotonic_time() - up > 2500 * 1000; });
    EXPECT_TRUE(panel->registered.empty());
    panel->host_registers();
    panel->spin_until([&] { return panel->registered.size() == 3; });
    EXPECT_EQ(panel->registered, order);
    EXPECT_LT(g_get_monotonic_time() - up, 8000 * 1000)
        << "at once when the host is there, not at the bound";

    // The first item goes while its announcement waits; the one after it still comes.
    panel.reset();
    panel = std::make_unique<Panel>(ctx, bus.address(), true);
    panel->spin_until([&] { return !panel->held.empty(); });
    ASSERT_EQ(panel->registered, std::vector<std::string>{order[0]});
    registrar.remove(items[0].get());
    items.erase(items.begin());
    g_dbus_method_invocation_return_value(panel->held[0], nullptr);
    panel->spin_until([&] { return panel->held.size() == 2; });
    EXPECT_EQ(panel->registered, (std::vector<std::string>{order[0], order[1]}));
    g_dbus_method_invocation_return_value(panel->held[1], nullptr);
    panel->spin_until([&] { return items[0]->registered(); });
    EXPECT_TRUE(items[0]->registered());
    panel->spin_until([&] { return panel->held.size() == 3; });
    g_dbus_method_invocation_return_value(panel->held[2], nullptr);
    items.clear();
    panel.reset();
    for (GDBusConnection* c : conns) g_object_unref(c);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// A host reads an item as it is announced, and one with nothing to show yet it draws as a
// "missing" placeholder (MATE's notification area may then never draw it at all). An item waits
// for its picture, or for a label it offers (a reading with nothing to show has its dash alone),
// and the items after it wait with it, so the order holds.
TEST(StatusNotifier, AnnouncedOnlyOnceItHasSomethingToShowInOrder) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    Panel panel(ctx, bus.address(), false, true);
    GDBusConnection* conn = connect(bus.address());
    StatusItemRegistrar registrar(conn);
    std::vector<std::unique_ptr<StatusNotifierItem>> items;
    for (int i = 0; i < 4; ++i)
      items.push_back(std::make_unique<StatusNotifierItem>(
          conn, "item-" + std::to_string(i), build_tray_menu(), StatusNotifierCallbacks{}));
    std::vector<std::string> unshowable;
    panel.on_register = [&](const std::string& name) {
      for (const auto& item : items)
        if (item->bus_name() == name && !item->showable()) unshowable.push_back(name);
    };
    const auto names = [&](std::size_t count) {
      std::vector<std::string> out;
      for (std::size_t i = 0; i < count; ++i) out.push_back(items[i]->bus_name());
      return out;
    };
    give_picture(*items[0]);
    give_picture(*items[2]);
    // A label it does not offer shows nothing.
    items[3]->set_label_offered(false);
    items[3]->set_title("\u2014");
    for (const auto& item : items) registrar.add(item.get());
    // The first is announced and listed; the second has no picture, and the third waits for it.
    panel.spin_until([&] { return items[0]->registered() && panel.list_reads >= 2; });
    panel.spin_until([&] { return panel.registered.size() > 1; });
    EXPECT_EQ(panel.registered, names(1));
    give_picture(*items[1]);
    panel.spin_until([&] { return items[2]->registered() && panel.list_reads >= 5; });
    panel.spin_until([&] { return panel.registered.size() > 3; });
    EXPECT_EQ(panel.registered, names(3));
    items[3]->set_label_offered(true);
    panel.spin_until([&] { return items[3]->registered(); });
    EXPECT_EQ(panel.registered, names(4));
    EXPECT_TRUE(unshowable.empty()) << unshowable.front();
    items.clear();
    g_object_unref(conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// gtk-sni-tray takes each new item in on a thread of its own and places it when that thread is
// done, reading its menu as it does: on a busy machine an item announced while the one before is
// still being taken in may be placed first, and stays there. Where the host is known to do so,
// an item waits until the host has read the menu of the one before; a host that never reads a
// menu still gets every item, in order.
TEST(StatusNotifier, AHostThatPlacesItemsConcurrentlyGetsEachOnceTheOneBeforeIsPlaced) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    GDBusConnection* conns[3] = {connect(bus.address()), connect(bus.address()),
                                 connect(bus.address())};
    auto announce = [&](StatusItemRegistrar& registrar,
                        std::vector<std::unique_ptr<StatusNotifierItem>>& items, int count) {
      std::vector<std::string> order;
      for (int i = 0; i < count; ++i) {
        items.push_back(std::make_unique<StatusNotifierItem>(
            conns[i], "item-" + std::to_string(i), build_tray_menu(), StatusNotifierCallbacks{}));
        give_picture(*items.back());
        registrar.add(items.back().get());
        order.push_back(items.back()->bus_name());
      }
      return order;
    };
    {
      Panel panel(ctx, bus.address(), false, true);
      StatusItemRegistrar registrar(conns[0]);
      registrar.set_awaits_placement(true);
      std::vector<std::unique_ptr<StatusNotifierItem>> items;
      const std::vector<std::string> order = announce(registrar, items, 3);
      // As that host on a busy machine: whatever came while it took an item in, it places newest
      // first.
      std::vector<std::string> placed;
      while (placed.size() < 3) {
        panel.spin_until([&] { return panel.registered.size() > placed.size(); });
        if (panel.registered.size() == placed.size()) break;
        for (int i = 0; i < 300; ++i) g_main_context_iteration(ctx, FALSE), g_usleep(1000);
        std::vector<std::string> taken_in;
        for (const std::string& name : panel.registered)
          if (std::find(placed.begin(), placed.end(), name) == placed.end())
            taken_in.insert(taken_in.begin(), name);
        for (const std::string& name : taken_in) {
          GVariant* layout =
              panel.call(name.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
          ASSERT_NE(layout, nullptr);
          g_variant_unref(layout);
          placed.push_back(name);
        }
      }
      EXPECT_EQ(placed, order);
      items.clear();
    }
    {
      Panel panel(ctx, bus.address(), false, true);
      StatusItemRegistrar registrar(conns[0]);
      registrar.set_awaits_placement(true);
      std::vector<std::unique_ptr<StatusNotifierItem>> items;
      const std::vector<std::string> order = announce(registrar, items, 2);
      const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
      while (panel.registered.size() < 2 && g_get_monotonic_time() < end)
        g_main_context_iteration(ctx, FALSE), g_usleep(1000);
      EXPECT_EQ(panel.registered, order) << "a host that never reads a menu";
      items.clear();
    }
    for (GDBusConnection* c : conns) g_object_unref(c);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// A tray that restarts may refuse the first announcement (it takes its name before it serves
// its object) and may later lose an item: whatever its list misses is announced again, in
// order, and nothing it lists is announced twice.
TEST(StatusNotifier, AnnouncesAgainWhatTheWatchersListMisses) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    GDBusConnection* conns[3] = {connect(bus.address()), connect(bus.address()),
                                 connect(bus.address())};
    StatusItemRegistrar registrar(conns[0]);
    std::vector<std::unique_ptr<StatusNotifierItem>> items;
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) {
      items.push_back(std::make_unique<StatusNotifierItem>(
          conns[i], "item-" + std::to_string(i), build_tray_menu(), StatusNotifierCallbacks{}));
      give_picture(*items.back());
      registrar.add(items.back().get());
      order.push_back(items.back()->bus_name());
    }
    auto panel = std::make_unique<Panel>(ctx, bus.address(), false, true, 1);
    panel->spin_until([&] { return panel->listed.size() == 3; });
    EXPECT_EQ(panel->listed, order) << "the refused first item comes again, before the others";
    EXPECT_EQ(panel->registered,
              (std::vector<std::string>{order[0], order[0], order[1], order[2]}));

    panel->drop(order[1]);
    panel->spin_until([&] { return panel->listed.size() == 3; });
    EXPECT_EQ(panel->listed, (std::vector<std::string>{order[0], order[2], order[1]}));
    for (int i = 0; i < 300; ++i) g_main_context_iteration(ctx, FALSE), g_usleep(1000);
    EXPECT_EQ(panel->registered.size(), 5u) << "nothing listed is announced again";
    items.clear();
    panel.reset();
    for (GDBusConnection* c : conns) g_object_unref(c);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// A watcher that drops an item as soon as it listed it hears it again ever more slowly, as a
// refusing one does, never in a loop at the bus's speed.
TEST(StatusNotifier, AnItemDroppedRightAfterItWasListedComesAgainEverMoreSlowly) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    GDBusConnection* conn = connect(bus.address());
    StatusItemRegistrar registrar(conn);
    auto item = std::make_unique<StatusNotifierItem>(conn, "item-0", build_tray_menu(),
                                                     StatusNotifierCallbacks{});
    give_picture(*item);
    registrar.add(item.get());
    auto panel = std::make_unique<Panel>(ctx, bus.address(), false, true);
    panel->drop_after_listing = true;
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (panel->registered.size() < 5 && g_get_monotonic_time() < end) {
      g_main_context_iteration(ctx, FALSE);
      // After the answer with the list has gone out, so the item was seen listed first.
      for (const std::string& name : std::exchange(panel->to_drop, {})) panel->drop(name);
      g_usleep(1000);
    }
    ASSERT_GE(panel->registered_at.size(), 5u);
    for (std::size_t k = 1; k < 5; ++k) {
      const gint64 gap = panel->registered_at[k] - panel->registered_at[k - 1];
      EXPECT_GE(gap, (100 << (k - 1)) * 900) << "registration " << k;
    }
    item.reset();
    panel.reset();
    g_object_unref(conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

TEST(StatusNotifier, ListedUnderTheNameOrTheSenderWithOrWithoutAPath) {
  const std::vector<std::string> listed = {"org.kde.StatusNotifierItem-7-1/StatusNotifierItem",
                                           ":1.40", "org.kde.StatusNotifierItem-7-3"};
  EXPECT_TRUE(listed_as(listed, "org.kde.StatusNotifierItem-7-1", ":1.9"));
  EXPECT_TRUE(listed_as(listed, "org.kde.StatusNotifierItem-7-2", ":1.40"));
  EXPECT_TRUE(listed_as(listed, "org.kde.StatusNotifierItem-7-3", ":1.41"));
  EXPECT_FALSE(listed_as(listed, "org.kde.StatusNotifierItem-7-", ":1.4"));
  EXPECT_FALSE(listed_as(listed, "org.kde.StatusNotifierItem-7-2", ""));
}

// Every property of the item interface answers, so hosts that read them all log nothing.
TEST(StatusNotifier, ServesEveryPropertyAndItsThemedIcon) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    Panel panel(ctx, bus.address());
    GDBusConnection* app_conn = connect(bus.address());
    StatusNotifierItem item(app_conn, "readout-cpu", build_tray_menu(), {}, "readout-2");
    StatusItemRegistrar registrar(app_conn);
    give_picture(item);
    registrar.add(&item);
    panel.spin_until([&] { return item.registered(); });
    GVariant* id = panel.property(item.bus_name(), "Id");
    ASSERT_TRUE(id);
    EXPECT_STREQ(g_variant_get_string(id, nullptr), "brevolin-readout-2") << "remembered by place";
    g_variant_unref(id);
    item.set_icon_name("app.brevolin.desktop-symbolic", "/opt/icons");
    item.set_name("CPU 38%");
    item.set_images({ItemImage{std::vector<std::uint8_t>(16 * 16 * 4, 255), 16, 16},
                     ItemImage{std::vector<std::uint8_t>(22 * 22 * 4, 255), 22, 22}},
                    true);
    GVariant* r = panel.call(item.bus_name().c_str(), "/StatusNotifierItem",
                             "org.freedesktop.DBus.Properties", "GetAll",
                             g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    ASSERT_TRUE(r);
    GVariant* all = g_variant_get_child_value(r, 0);
    for (const char* name :
         {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
          "OverlayIconName", "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap",
          "AttentionMovieName", "IconThemePath", "ToolTip", "ItemIsMenu", "Menu"}) {
      GVariant* v = g_variant_lookup_value(all, name, nullptr);
      EXPECT_TRUE(v) << name;
      if (v) g_variant_unref(v);
    }
    const char* s = nullptr;
    EXPECT_TRUE(g_variant_lookup(all, "IconName", "&s", &s));
    EXPECT_STREQ(s, "app.brevolin.desktop-symbolic");
    EXPECT_TRUE(g_variant_lookup(all, "IconThemePath", "&s", &s));
    EXPECT_STREQ(s, "/opt/icons");
    EXPECT_TRUE(g_variant_lookup(all, "Title", "&s", &s));
    EXPECT_STREQ(s, "CPU 38%");
    EXPECT_TRUE(g_variant_lookup(all, "Menu", "&o", &s));
    EXPECT_STREQ(s, "/MenuBar");
    GVariant* pix = g_variant_lookup_value(all, "IconPixmap", nullptr);
    ASSERT_TRUE(pix);
    EXPECT_EQ(g_variant_n_children(pix), 2u) << "each size is offered";
    g_variant_unref(pix);
    g_variant_unref(all);
    g_variant_unref(r);
    g_object_unref(app_conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// MATE's notification area shows an item's label in place of its picture whenever the item has
// a label property, an empty one too: the item then offers none, and sends no new label, until
// a host that shows labels beside pictures comes. A host that sorts its items by their Id sees
// the name it is ordered by.
TEST(StatusNotifier, OffersNoLabelWhereALabelWouldHideThePicture) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  {
    Panel panel(ctx, bus.address());
    GDBusConnection* app_conn = connect(bus.address());
    StatusNotifierItem item(app_conn, "readout-cpu", {}, {}, "readout-3");
    item.set_label_offered(false);
    item.set_remembered_as("readout-01");
    StatusItemRegistrar registrar(app_conn);
    give_picture(item);
    registrar.add(&item);
    panel.spin_until([&] { return item.registered(); });
    std::vector<std::string> labels;
    const unsigned sub = g_dbus_connection_signal_subscribe(
        panel.conn, item.bus_name().c_str(), "org.kde.StatusNotifierItem", "XAyatanaNewLabel",
        "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer out) {
          const char* label = nullptr;
          g_variant_get(params, "(&s&s)", &label, nullptr);
          static_cast<std::vector<std::string>*>(out)->emplace_back(label);
        },
        &labels, nullptr);
    if (GVariant* id = panel.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetId", g_variant_new("()")))
      g_variant_unref(id);
    item.set_title(std::string("CPU 7%"));
    item.set_label_guide("CPU 888%");
    item.set_title(std::string("CPU 9%"));

    GVariant* r = panel.call(item.bus_name().c_str(), "/StatusNotifierItem",
                             "org.freedesktop.DBus.Properties", "GetAll",
                             g_variant_new("(s)", "org.kde.StatusNotifierItem"));
    ASSERT_TRUE(r);
    GVariant* all = g_variant_get_child_value(r, 0);
    for (const char* name : {"XAyatanaLabel", "XAyatanaLabelGuide"}) {
      GVariant* v = g_variant_lookup_value(all, name, nullptr);
      EXPECT_FALSE(v) << name << " is offered";
      if (v) g_variant_unref(v);
    }
    const char* id = nullptr;
    EXPECT_TRUE(g_variant_lookup(all, "Id", "&s", &id));
    EXPECT_STREQ(id, "brevolin-readout-01");
    g_variant_unref(all);
    g_variant_unref(r);
    EXPECT_FALSE(panel.property(item.bus_name(), "XAyatanaLabel"));

    // Back to a host that shows labels: the label comes, and the Id as remembered.
    item.set_label_offered(true);
    item.set_remembered_as("readout-3");
    panel.spin_until([&] { return !labels.empty(); });
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "CPU 9%") << "a label was sent while none was offered";
    GVariant* label = panel.property(item.bus_name(), "XAyatanaLabel");
    ASSERT_TRUE(label);
    EXPECT_STREQ(g_variant_get_string(label, nullptr), "CPU 9%");
    g_variant_unref(label);
    GVariant* remembered = panel.property(item.bus_name(), "Id");
    ASSERT_TRUE(remembered);
    EXPECT_STREQ(g_variant_get_string(remembered, nullptr), "brevolin-readout-3");
    g_variant_unref(remembered);
    g_dbus_connection_signal_unsubscribe(panel.conn, sub);
    g_object_unref(app_conn);
  }
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

// What the Ayatana indicator service reads: the label with its guide, the icon only by name
// (a picture goes to it as a file named so), and the middle click it passes on.
TEST(StatusNotifier, ServesTheIndicatorServiceItsGuideItsPictureFileAndItsMiddleClick) {
  testing::PrivateBus bus;
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  char folder_template[] = "/tmp/brevolin-pictures-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  {
    Panel panel(ctx, bus.address());
    GDBusConnection* app_conn = connect(bus.address());
    int middle_clicks = 0;
    StatusNotifierCallbacks callbacks;
    callbacks.secondary_activate = [&] { ++middle_clicks; };
    StatusNotifierItem item(app_conn, "readout-cpu", build_tray_menu(), callbacks);
    StatusItemRegistrar registrar(app_conn);
    give_picture(item);
    registrar.add(&item);
    panel.spin_until([&] { return item.registered(); });
    std::vector<std::pair<std::string, std::string>> labels;
    const unsigned sub = g_dbus_connection_signal_subscribe(
        panel.conn, item.bus_name().c_str(), "org.kde.StatusNotifierItem", "XAyatanaNewLabel",
        "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer out) {
          const char *label = nullptr, *guide = nullptr;
          g_variant_get(params, "(&s&s)", &label, &guide);
          static_cast<std::vector<std::pair<std::string, std::string>>*>(out)->emplace_back(label,
                                                                                            guide);
        },
        &labels, nullptr);
    // The subscription's match rule is sent without waiting: a call on the same connection
    // answered by the bus means it is in place before the item sends anything.
    if (GVariant* id = panel.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetId", g_variant_new("()")))
      g_variant_unref(id);

    item.set_label_guide("CPU 888%");
    item.set_title(std::string("CPU 7%"));
    panel.spin_until([&] { return labels.size() >= 2; });
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.back(), (std::pair<std::string, std::string>{"CPU 7%", "CPU 888%"}))
        << "a new label keeps its guide";
    g_dbus_connection_signal_unsubscribe(panel.conn, sub);
    GVariant* guide = panel.property(item.bus_name(), "XAyatanaLabelGuide");
    ASSERT_TRUE(guide);
    EXPECT_STREQ(g_variant_get_string(guide, nullptr), "CPU 888%");
    g_variant_unref(guide);

    // The picture as a file, painted as the pixmap is, under a new name for each new picture.
    auto icon_name = [&] {
      GVariant* v = panel.property(item.bus_name(), "IconName");
      std::string name = v ? g_variant_get_string(v, nullptr) : "?";
      if (v) g_variant_unref(v);
      return name;
    };
    EXPECT_EQ(icon_name(), "") << "no folder: pixmaps only";
    item.set_picture_folder(folder);
    // No picture yet: one as thin as can be, so the host draws no "missing" icon instead.
    GdkPixbuf* blank = gdk_pixbuf_new_from_file(icon_name().c_str(), nullptr);
    ASSERT_TRUE(blank) << icon_name();
    EXPECT_EQ(gdk_pixbuf_get_width(blank), 1);
    EXPECT_EQ(gdk_pixbuf_get_pixels(blank)[3], 0);
    g_object_unref(blank);
    std::vector<std::uint8_t> rgba(72 * 36 * 4, 0);
    rgba[(32 * 72) * 4 + 3] = 70;
    item.set_image(rgba, 72, 36, true);
    const std::string first = icon_name();
    ASSERT_EQ(first.rfind(folder + "/", 0), 0u) << first;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(first.c_str(), nullptr);
    ASSERT_TRUE(pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 72);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 36);
    const guchar* px = gdk_pixbuf_get_pixels(pixbuf) + 32 * gdk_pixbuf_get_rowstride(pixbuf);
    EXPECT_EQ(px[0], 255) << "painted in the tint";
    EXPECT_EQ(px[3], 70);
    g_object_unref(pixbuf);
    rgba[(32 * 72) * 4 + 3] = 255;
    item.set_image(rgba, 72, 36, true);
    const std::string second = icon_name();
    EXPECT_NE(second, first);
    EXPECT_TRUE(std::filesystem::exists(first)) << "the picture before stays for a late host";
    EXPECT_TRUE(std::filesystem::exists(second));
    rgba[(32 * 72) * 4 + 3] = 128;
    item.set_image(rgba, 72, 36, true);
    EXPECT_EQ(icon_name(), first) << "two names in turn, no more";
    item.set_icon_name("app.brevolin.desktop-symbolic", "/opt/icons");
    EXPECT_EQ(icon_name(), "app.brevolin.desktop-symbolic") << "a themed icon wins";
    EXPECT_FALSE(std::filesystem::exists(second));
    item.set_icon_name("", "");
    EXPECT_TRUE(std::filesystem::exists(icon_name()));

    GVariant* r =
        panel.call(item.bus_name().c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                   "XAyatanaSecondaryActivate", g_variant_new("(u)", 0u));
    ASSERT_TRUE(r) << "declared and answered";
    g_variant_unref(r);
    EXPECT_EQ(middle_clicks, 1);
    g_object_unref(app_conn);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the item's pictures go with it";
  std::filesystem::remove_all(folder);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
}

}  // namespace
}  // namespace brevolin
