/*
 * Pins the app menu and the tray menu to golden text dumps, so any change to a label, id, order,
 * separator or shortcut fails one string comparison. In the app dump, bracketed lines head each
 * top-level menu, and entries are indented under them. "m:" entries carry their id before the
 * label, entries in angle brackets carry no m: id, "---" is a separator, and shortcuts appear in
 * parentheses in CmdOrCtrl form.
 */
#include "menubar/menus.h"

#include <gtest/gtest.h>

namespace brevolin {
namespace {

TEST(Menus, AppMenuGoldenDump) {
  EXPECT_EQ(dump_menu(build_app_menu()),
            "[Brevolin]\n"
            "  m:about About Brevolin\n"
            "  m:whatsnew What's New in Brevolin\n"
            "  ---\n"
            "  m:settings Preferences\u2026 (CmdOrCtrl+,)\n"
            "  ---\n"
            "  <hide> Hide Brevolin\n"
            "  ---\n"
            "  m:quit Quit Brevolin (CmdOrCtrl+Q)\n"
            "[Edit]\n"
            "  <undo>\n  <redo>\n  ---\n  <cut>\n  <copy>\n  <paste>\n  <select-all>\n"
            "[View]\n"
            "  m:zoom-in Bigger Text (CmdOrCtrl+=)\n"
            "  m:zoom-out Smaller Text (CmdOrCtrl+-)\n"
            "  m:zoom-reset Automatic Text Size (CmdOrCtrl+0)\n"
            "  ---\n"
            "  m:sidebar Toggle Sidebar (CmdOrCtrl+Ctrl+S)\n"
            "  <fullscreen>\n"
            "[Go]\n"
            "  m:go:overview Pulse (CmdOrCtrl+1)\n"
            "  ---\n"
            "  m:go:cpu Processor (CmdOrCtrl+2)\n"
            "  m:go:memory RAM (CmdOrCtrl+3)\n"
            "  m:go:disk Storage (CmdOrCtrl+4)\n"
            "  m:go:network Traffic (CmdOrCtrl+5)\n"
            "  m:go:gpu Graphics (CmdOrCtrl+6)\n"
            "  m:go:energy Power (CmdOrCtrl+7)\n"
            "  m:go:thermals Thermals (CmdOrCtrl+8)\n"
            "  ---\n"
            "  m:go:audio Audio (CmdOrCtrl+9)\n"
            "  m:go:accessories Accessories\n"
            "  ---\n"
            "  m:go:ai Agents\n"
            "  m:go:projects Servers & Ports\n"
            "  ---\n"
            "  m:go:history Timeline\n"
            "[Window]\n"
            "  <minimize>\n  <zoom> Zoom\n  ---\n  <close-window>\n"
            "[Help]\n"
            "  m:support Email Support\u2026\n"
            "  m:website Brevolin Website\n");
  // The Go section above holds 13 entries and 4 separators, so 17 matches only if separators are
  // counted too.
  EXPECT_EQ(collect_go_menu_items().size(), 17u);
}

TEST(Menus, TrayMenu) {
  // The tray menu dumps flat, with no headers and no "m:" prefix, and its settings and quit
  // shortcuts match the app menu's.
  EXPECT_EQ(dump_menu(build_tray_menu()),
            "open Open Brevolin\nsettings Preferences\u2026 (CmdOrCtrl+,)\n---\nquit Quit Brevolin "
            "(CmdOrCtrl+Q)\n");
}

}  // namespace
}  // namespace brevolin
