#include "commands/links.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/opener.h"
#include "support/path_stub.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "util/base64.h"

namespace brevolin {
namespace {

using testing::PathStubs;
using testing::PrivateBus;
using testing::ScopedEnv;
using testing::TempDir;
using Lines = std::vector<std::string>;

// A desktop without a file manager on its bus and with stand-ins for the programs we start.
struct Desktop {
  TempDir bin;
  TempDir home;
  PrivateBus bus;
  PathStubs stubs{bin.path};
  ScopedEnv bus_env{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
  Desktop() { stubs.add("xdg-open"); }
};

TEST(OpenLink, AllowsOnlyWebAndMailLinks) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/a?b=c", true},
      {"https://", true},
      {"mailto:", true},
      {"mailto:someone@example.com?subject=Hi", true},
      {"http://example.com", false},
      {"HTTPS://example.com", false},
      {"ftp://example.com", false},
      {"mailto", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/\xc2\x85", false},
      {"https://example.com/\xe2\x80\xa8", false},
      {"mailto:a@example.com?attach=/home/u/.ssh/id_rsa", false},
      {"mailto:a@example.com?subject=x&Attachment=~/.ssh/id_rsa", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

TEST(OpenLink, StartsXdgOpenWithTheLinkAsOneArgument) {
  Desktop d;
  EXPECT_EQ(open_link("http://example.com").body, "Only web and email links can be opened");
  Answer a = open_link("https://example.com/?q=$(id)&x='y'");
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, "null");
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{"https://example.com/?q=$(id)&x='y'", "--"}));
}

TEST(OpenLink, AnswersTheSystemTextWhenTheOpenerIsMissing) {
  TempDir empty;
  ScopedEnv path("PATH", empty.path);
  Answer a = open_link("mailto:");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.body, "No such file or directory (os error 2)");
}

TEST(Reveal, RefusesWhatDoesNotExist) {
  Desktop d;
  for (const std::string& path : {d.home.file("gone"), std::string("relative"), std::string(""),
                                  d.home.path + std::string("\0x", 2)})
    EXPECT_EQ(reveal(path).body, "That file no longer exists") << path;
  std::filesystem::create_symlink(d.home.file("nowhere"), d.home.file("dangling"));
  EXPECT_EQ(reveal(d.home.file("dangling")).body, "That file no longer exists");
}

TEST(Reveal, WithoutAFileManagerOpensTheFolderThatHoldsTheItem) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("shop"));
  Answer a = reveal(d.home.file("shop") + "/");
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{d.home.path, "--"}));
}

// A file manager on the private bus that records the items it was asked to show.
struct FakeFileManager {
  GDBusConnection* connection = nullptr;
  std::vector<std::string> shown;
  explicit FakeFileManager(const std::string& address) {
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(params, "(as&s)", &uris, &startup);
          const gchar* uri = nullptr;
          while (g_variant_iter_next(uris, "&s", &uri))
            static_cast<FakeFileManager*>(self)->shown.push_back(uri);
          g_variant_iter_free(uris);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                      info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  ~FakeFileManager() {
    if (connection) g_object_unref(connection);
  }
  bool wait() {
    for (int i = 0; i < 500 && shown.empty(); ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10'000);
    }
    return !shown.empty();
  }
};

TEST(Reveal, AsksTheFileManagerWithAnEncodedUri) {
  Desktop d;
  FakeFileManager fm(d.bus.address());
  ASSERT_NE(fm.connection, nullptr);
  d.home.write("a b%ü.txt", "x");
  Answer a = reveal(d.home.file("a b%ü.txt"));
  ASSERT_TRUE(a.ok) << a.body;
  ASSERT_TRUE(fm.wait());
  EXPECT_EQ(fm.shown, (Lines{file_uri(d.home.path) + "/a%20b%25%C3%BC.txt"}));
  EXPECT_EQ(file_uri("/x/y-z_1.~"), "file:///x/y-z_1.~");
}

TEST(OpenStorage, OpensTheFirstDiskToolElseTheHomeFolder) {
  Desktop d;
  ASSERT_TRUE(open_storage(d.home.path).ok);
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{d.home.path, "--"}));
  d.stubs.add("gnome-disks");
  d.stubs.add("filelight");
  ASSERT_TRUE(open_storage(d.home.path).ok);
  EXPECT_EQ(d.stubs.wait_for("filelight"), (Lines{"--"}));
}

TEST(ImageName, KeepsLettersDigitsBlankHyphenAndLowLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"Brevolin 2026-12-14", "Brevolin 2026-12-14.png"},
      {"../../etc/passwd", "etcpasswd.png"},
      {"***", "Brevolin.png"},
      {"", "Brevolin.png"},
      {"Grüße_日本 ٣", "Grüße_日本 ٣.png"},
      {"नमस्ते", "नमस्ते.png"},                 // vowel sign and virama kept
      {"Cafe\u0301/..", "Cafe\u0301.png"},  // a combining accent
      {"a\xff"
       "b\n",
       "ab.png"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(image_file_name(name), want) << name;
}

TEST(SaveImage, WritesIntoDownloadsAndShowsTheFile) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("Downloads"));
  const std::string png = "\x89PNG\r\n\x1a\nbytes";
  Answer a =
      save_image("data:image/png;base64," + base64_encode(png), "../../etc/passwd", d.home.path);
  ASSERT_TRUE(a.ok) << a.body;
  const std::string path = d.home.path + "/Downloads/etcpasswd.png";
  EXPECT_EQ(a.body, "\"" + path + "\"");
  EXPECT_EQ(d.home.read("Downloads/etcpasswd.png"), png);
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{d.home.path + "/Downloads", "--"}));

  // Twice with the same name replaces the first; no comma means the whole text is Base64.
  ASSERT_TRUE(save_image(base64_encode("second"), "../../etc/passwd", d.home.path).ok);
  EXPECT_EQ(d.home.read("Downloads/etcpasswd.png"), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.home.file("Downloads")), {}), 1);
}

TEST(SaveImage, ReplacesALinkAtTheNameWithoutWritingThroughIt) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("Downloads"));
  d.home.write("keys", "secret");
  std::filesystem::create_symlink(d.home.file("keys"), d.home.file("Downloads/Brevolin.png"));
  ASSERT_TRUE(save_image(base64_encode("img"), "", d.home.path).ok);
  EXPECT_EQ(d.home.read("keys"), "secret");
  EXPECT_FALSE(std::filesystem::is_symlink(d.home.file("Downloads/Brevolin.png")));
  EXPECT_EQ(d.home.read("Downloads/Brevolin.png"), "img");
}

TEST(SaveImage, FailuresWriteNothing) {
  Desktop d;
  EXPECT_EQ(save_image(base64_encode("x"), "x", d.home.path).body,
            "No such file or directory (os error 2)");
  std::filesystem::create_directory(d.home.file("Downloads"));
  EXPECT_EQ(save_image("data:,QUJ", "x", d.home.path).body, "Invalid padding");
  EXPECT_EQ(save_image("data:,QUJDQ", "x", d.home.path).body, "Invalid input length: 5");
  EXPECT_EQ(save_image("data:,QUJD=", "x", d.home.path).body, "Invalid symbol 61, offset 4.");
  EXPECT_EQ(save_image(std::string(48u << 20, 'A'), "x", d.home.path).body,
            "File too large (os error 27)");
  EXPECT_TRUE(std::filesystem::is_empty(d.home.file("Downloads")));
}

TEST(HomeFolder, FallsBackToRootWhenUnsetOrNotText) {
  {
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(home_folder(), "/");
  }
  ScopedEnv home("HOME", std::string("/home/\xff"));
  EXPECT_EQ(home_folder(), "/");
}

}  // namespace
}  // namespace brevolin
