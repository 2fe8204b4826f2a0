#include "commands/links.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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

// What a hand-over answers, once it does.
template <typename Result, typename Start>
Result answer_of(Start start) {
  auto promise = std::make_shared<std::promise<Result>>();
  start([promise](Result r) { promise->set_value(std::move(r)); });
  auto f = promise->get_future();
  if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer";
    return Result{};
  }
  return f.get();
}
Answer open_link(std::string_view url) {
  return answer_of<Answer>([&](HandOverDone d) { brevolin::open_link(url, d); });
}
Answer reveal(std::string_view path) {
  return answer_of<Answer>([&](HandOverDone d) { brevolin::reveal(path, d); });
}
Answer open_storage(const std::string& home) {
  return answer_of<Answer>([&](HandOverDone d) { brevolin::open_storage(home, d); });
}
Answer open_sound_settings() {
  return answer_of<Answer>([&](HandOverDone d) { brevolin::open_sound_settings(d); });
}
OpenerRun run_opener(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  return answer_of<OpenerRun>([&](OpenerDone d) { brevolin::run_opener(argv, wait, d); });
}

// A desktop without a file manager on its bus and with stand-ins for the programs we start.
struct Desktop {
  TempDir bin;
  TempDir home;
  PrivateBus bus;
  PathStubs stubs{bin.path};
  ScopedEnv bus_env{"DBUS_SESSION_BUS_ADDRESS", bus.address()};
  Desktop() { stubs.add("xdg-open"); }
  Roots roots() const {
    Roots r;
    r.home = home.path;
    return r;
  }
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
      // Names as a mail client reads them once it has decoded the link, maybe more than once.
      {"mailto:a@b?body=1&%61ttach=/etc/passwd", false},
      {"mailto:a@b?body=1&%41TTACH%4d%45nt=/etc/passwd", false},
      {"mailto:a@b?body=1&%2561ttach=/etc/passwd", false},
      {"mailto:a@b?body=1&attach+=/etc/passwd", false},
      {"mailto:a@b?body=1;attach=/etc/passwd", false},
      {"mailto:a@b%3Fattach=/etc/passwd", false},
      {"mailto:a@b?subject=attach&body=attachment%20here", true},
      {"mailto:a@b?body=100%&subject=%zz", true},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

TEST(OpenLink, RefusesMailLinksWhoseDecodingHidesANulOrAnAttachment) {
  const std::pair<std::string, bool> cases[] = {
      // A client that stops reading a name at a NUL or control character sees "attach".
      {"mailto:a@b.c?attach%00=/etc/passwd", false},
      {"mailto:a@b.c?attachment%00x=/etc/passwd", false},
      {"mailto:a@b.c?body=1&attach%01=/etc/passwd", false},
      {"mailto:a@b.c?ATTACHMENT%1Fx=/etc/passwd", false},
      {"mailto:a@b.c?attach%7F=/etc/passwd", false},
      {"mailto:a@b.c?attach%0D%0Ax=/etc/passwd", false},
      {"mailto:a@b.c?%20attach%09%1B=/etc/passwd", false},
      {"mailto:a@b.c?attach%2502=/etc/passwd", false},
      // A client that skips control characters sees "attach" too: no field name may hold one,
      // after any round of decoding.
      {"mailto:a@b.c?%01attach=/etc/passwd", false},
      {"mailto:a@b.c?body=1&%7Fattach=/etc/passwd", false},
      {"mailto:a@b.c?body=1&%2501attach=/etc/passwd", false},
      {"mailto:a@b.c?at%1Ftach=/etc/passwd", false},
      {"mailto:a@b.c?%C2%85attach=/etc/passwd", false},
      {"mailto:a@b.c?attached%01=1&x%02attach=1", false},
      // A decoded NUL anywhere, after any round of decoding.
      {"mailto:a%00@b.c", false},
      {"mailto:a@b.c?body=hi%00there", false},
      {"mailto:a@b.c?subject=x&body=hi%2500", false},
      // Or spelt longer than UTF-8 allows, which a lenient client reads as the NUL or letter.
      {"mailto:a@b.c?body=hi%C0%80there", false},
      {"mailto:a@b.c?body=hi%25C0%2580there", false},
      {"mailto:a@b.c?%C1%A1ttach=/etc/passwd", false},
      {"mailto:a@b.c?body=%E0%80%80", false},
      {"mailto:a@b.c?body=%F0%80%80%80", false},
      {"mailto:a@b.c?body=%FC%80%80%80%80%80", false},
      // Control characters in values are left alone, and so is UTF-8 as it should be spelt.
      {"mailto:a@b.c?subject=Hello%20there&body=Line%201%0D%0ALine%202", true},
      {"mailto:a@b.c?subject=attach%01ment&body=%09x", true},
      {"mailto:a@b.c?subject=Hi;%20see%20you%0D%0ABob", true},
      {"mailto:a@b.c?body=50%2525%20off", true},
      {"mailto:a@b.c?subject=%C3%A9t%C3%A9%20%E2%82%AC%20%F0%9F%98%80%20%C2%A0", true},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

// Field names are the ones a mail link may carry, in plain ASCII, whatever a client trims, skips
// or folds in them: a name led or trailed by a character that shows as nothing is another name.
TEST(OpenLink, AcceptsOnlyTheFieldsAMailLinkMayCarry) {
  const std::pair<std::string, bool> cases[] = {
      {"mailto:a@b.c?to=d@e.f&cc=g@h.i&bcc=j@k.l&subject=Hi&body=Hello", true},
      {"mailto:list@b.c?In-Reply-To=%3C3469A91.D10AF4C@b.c%3E&Keywords=x", true},
      {"mailto:a@b.c?SUBJECT=Hi&Body=x", true},
      {"mailto:a@b.c?subject=Brevolin%201.1.0", true},
      {"mailto:a@b.c?subject=a%26b&body=x%3Dy", true},  // "&" and "=" in values stay values
      {"mailto:a@b.c?subject=x&", true},
      {"mailto:a@b.c?subject=x&attached=1", false},
      {"mailto:a@b.c?x-mailer=1", false},
      {"mailto:a@b.c?from=x@y.z", false},
      {"mailto:a@b.c?=x", false},
      {"mailto:a@b.c?subjects=x", false},
      {"mailto:a@b.c?subject%20=x", false},
      // What shows as nothing, or as a blank, before or after "attach".
      {"mailto:a@b.c?%85attach=/etc/passwd", false},
      {"mailto:a@b.c?%A0attach=/etc/passwd", false},
      {"mailto:a@b.c?%C2%A0attach=/etc/passwd", false},
      {"mailto:a@b.c?%E2%80%8Battach=/etc/passwd", false},
      {"mailto:a@b.c?subject=x&%E2%80%8Battach=/etc/passwd", false},
      {"mailto:a@b.c?attach%C2%A0=/etc/passwd", false},
      {"mailto:a@b.c?%EF%BB%BFattach=/etc/passwd", false},
      {"mailto:a@b.c?%E3%80%80attach=/etc/passwd", false},
      {"mailto:a@b.c?%25C2%25A0attach=/etc/passwd", false},
      // Letters that fold to ASCII ones: a Kelvin sign, a long s.
      {"mailto:a@b.c?%E2%84%AAeywords=x", false},
      {"mailto:a@b.c?%C5%BFubject=x", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

// A mail client splits the link's fields before it decodes them: whatever a value decodes to, an
// escaped "&" or "=" in it is part of the text, never another field. Only names are decoded.
TEST(OpenLink, ValuesOfAMailLinkStayValuesWhateverTheyDecodeTo) {
  const std::pair<std::string, bool> cases[] = {
      {"mailto:a@b.c?subject=Q%26A%3Dtoday", true},
      {"mailto:a@b.c?subject=Hi&body=a%3D1%26b%3D2", true},
      {"mailto:a@b.c?body=https%3A%2F%2Fx.org%2F%3Fa%3D1%26b%3D2", true},
      {"mailto:a@b.c?body=a%253D1%2526b%253D2&subject=x", true},
      {"mailto:a@b?body=1%26attach%3D/etc/passwd", true},
      {"mailto:a@b.c?body=x%26%E2%80%8Battach%3D/etc/passwd", true},
      // Names are decoded, every round of it.
      {"mailto:a@b.c?subject=Q%26A%3Dtoday&%2561ttach=/etc/passwd", false},
      {"mailto:a@b.c?body%26attach=/etc/passwd", false},
      {"mailto:a@b.c?body=1&attach%3D/etc/passwd", false},
      {"mailto:a@b.c?subject%3Dx=y", false},
      {"mailto:a@b%253Fattach=/etc/passwd", false},
      {"mailto:a@b%3Fsubject=Q%26A", true},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

// A field without "=" of its own is all name; a client that decodes it before it splits reads
// every field its text holds, and each must be one a mail link may carry.
TEST(OpenLink, RefusesFieldsHiddenInAMailFieldsName) {
  const std::pair<std::string, bool> cases[] = {
      {"mailto:a@b.org?subject%3Dx%26attach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?subject=x&cc%3Dy%26attach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?body%3D%26attach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?subject%253Dx%2526attach%253D%252Fetc%252Fpasswd", false},
      {"mailto:a@b.org?subject%25253Dx%252526attach%25253D%25252Fetc%25252Fpasswd", false},
      {"mailto:a@b.org?%73ubject%3Dx%26attach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?subject%3Dx%3Battach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?to%3Dx%3Fattach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?subject%3Dx%26ATTACHMENT%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@b.org?subject%3Dx%26%E2%80%8Battach%3D%2Fetc%2Fpasswd", false},
      // Behind an escaped "?" in the address, where only such a client finds fields at all.
      {"mailto:a@b.org%3Fsubject%253Dx%2526attach%253D%252Fetc%252Fpasswd", false},
      {"mailto:a@b.org%3Fsubject%3Dx%2526attach%253D%252Fetc%252Fpasswd", false},
      // Values after the field's own "=" stay values; hidden fields a mail link may carry pass.
      {"mailto:a@b.org?subject=Q%26A%3Dtoday", true},
      {"mailto:a@b.org?body=1%26attach%3D%2Fetc%2Fpasswd", true},
      {"mailto:a@b.org?body=x%26%E2%80%8Battach%3D%2Fetc%2Fpasswd", true},
      {"mailto:a@b.org?subject=x%2526attach%253D%252Fetc%252Fpasswd", true},
      {"mailto:a@b.org?subject%3DHi%26body%3DHello", true},
      {"mailto:a@b.org?subject=Hi;%20see%20you", true},
      {"mailto:a@b.org%3Fsubject%3DHi%26body%3DHello", true},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url;
}

// Each round of decoding a "%2525..." chain peels off one "25"; the check still answers at once.
TEST(OpenLink, ChecksMegabyteMailLinksPromptly) {
  auto repeated = [](std::string_view part, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += part;
    return out;
  };
  const std::pair<std::string, bool> cases[] = {
      // Escapes nested deeper than any mail client decodes say nothing a user meant.
      {"mailto:a@b.c?body=%" + repeated("25", 1u << 20), false},
      {"mailto:a@b.c?%" + repeated("25", 1u << 20) + "61ttach=/etc/passwd", false},
      {"mailto:a@b.c?subject=Hi&body=" + repeated("%41+", 1u << 20), true},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(link_allowed(url), allowed) << url.size();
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

// A file manager on the private bus that records the items it was asked to show, served from a
// thread of its own (the caller waits for its answer). It refuses every item when `refuse`.
struct FakeFileManager {
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  GDBusConnection* connection = nullptr;
  bool refuse = false;
  std::mutex mutex;
  std::vector<std::string> shown;
  std::thread thread;

  explicit FakeFileManager(const std::string& address, bool refusing = false) : refuse(refusing) {
    g_main_context_push_thread_default(context);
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
           GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeFileManager*>(data);
          if (self->refuse) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.Failed", "cannot show that");
            return;
          }
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(params, "(as&s)", &uris, &startup);
          const gchar* uri = nullptr;
          std::lock_guard lock(self->mutex);
          while (g_variant_iter_next(uris, "&s", &uri)) self->shown.push_back(uri);
          g_variant_iter_free(uris);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    if (connection)
      g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                        info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    if (connection) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    g_main_context_pop_thread_default(context);
    thread = std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(context);
    });
  }
  ~FakeFileManager() {
    g_main_loop_quit(loop);
    thread.join();
    if (connection) g_object_unref(connection);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
  Lines items() {
    std::lock_guard lock(mutex);
    return shown;
  }
};

TEST(Reveal, AsksTheFileManagerWithAnEncodedUri) {
  Desktop d;
  FakeFileManager fm(d.bus.address());
  ASSERT_NE(fm.connection, nullptr);
  d.home.write("a b%ü.txt", "x");
  Answer a = reveal(d.home.file("a b%ü.txt"));
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(fm.items(), (Lines{file_uri(d.home.path) + "/a%20b%25%C3%BC.txt"}));
  EXPECT_EQ(file_uri("/x/y-z_1.~"), "file:///x/y-z_1.~");
}

TEST(Reveal, AFileManagerThatRefusesTheItemLeavesItToTheFolderOpener) {
  Desktop d;
  FakeFileManager fm(d.bus.address(), true);
  ASSERT_NE(fm.connection, nullptr);
  d.home.write("notes.txt", "x");
  ASSERT_TRUE(reveal(d.home.file("notes.txt")).ok);
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{d.home.path, "--"}));
}

// What the opener's exit status says reaches the page: nothing opened is a failure, in words the
// user can act on. What the opener prints stays out of our own output.
TEST(HandOver, AnswersWhetherTheOpenerOpenedAnything) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("shop"));
  struct Case {
    int status;
    std::function<Answer()> call;
    const char* answer;
  };
  const Case cases[] = {
      {0, [] { return open_link("https://example.com"); }, "null"},
      {3, [] { return open_link("https://example.com"); },
       "No web browser on this computer opened the link."},
      {4, [] { return open_link("mailto:a@example.com"); },
       "No email app on this computer opened the link."},
      {0, [&] { return reveal(d.home.file("shop")); }, "null"},
      {2, [&] { return reveal(d.home.file("shop")); },
       "No file manager on this computer showed the folder."},
      {1, [&] { return open_storage(d.home.path); },
       "No disk-usage app or file manager on this computer opened."},
  };
  for (const Case& c : cases) {
    d.stubs.add("xdg-open", "echo opener noise; echo opener trouble >&2; exit " +
                                std::to_string(c.status) + "\n");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const Answer a = c.call();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.ok, c.status == 0) << c.answer;
    EXPECT_EQ(a.body, c.answer);
    EXPECT_EQ(out + err, "");
  }
}

TEST(HandOver, AnOpenerStillAtWorkAtTheBoundCountsAsOpenedAndOneKilledAsFailed) {
  Desktop d;
  const std::string pid_file = d.home.file("opener.pid");
  d.stubs.add("waiting-opener", "echo $$ > '" + pid_file + "'; exec /bin/sleep 30\n");
  d.stubs.add("killed-opener", "kill -9 $$\n");
  EXPECT_EQ(run_opener({"waiting-opener"}, std::chrono::milliseconds(300)).result,
            OpenerRun::Result::opened);
  const pid_t waiting = std::stoi(d.home.read("opener.pid"));
  EXPECT_EQ(::kill(waiting, SIGKILL), 0);
  EXPECT_EQ(run_opener({"killed-opener"}, std::chrono::seconds(10)).result,
            OpenerRun::Result::failed);
  const OpenerRun missing = run_opener({"no-such-opener"}, std::chrono::seconds(1));
  EXPECT_EQ(missing.result, OpenerRun::Result::not_started);
  EXPECT_EQ(missing.system_text, "No such file or directory (os error 2)");
}

// What Brevolin starts works in the user's home, as a launcher would start it, whatever folder
// Brevolin itself works in ("/" under the desktop host); a desktop entry's own Path wins.
TEST(HandOver, WhatWeStartWorksInTheHome) {
  struct {
    TempDir bin, home;
    PathStubs stubs{bin.path};
  } d;
  TempDir other;
  ScopedEnv home("HOME", d.home.path);
  // No bus: a launch tells the session bus about itself, and a private one would stay cached
  // as the process's session bus after it went.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + d.bin.file("no-bus"));
  const std::string ours = std::filesystem::current_path();
  ASSERT_EQ(::chdir("/"), 0);
  const auto folder_of = [&](const std::string& name) { return d.bin.file(name + ".cwd"); };
  for (const char* name : {"opener", "detached", "entry-app"})
    d.stubs.add(name, std::string("pwd -P > '") + folder_of(name) + ".part'; /bin/mv '" +
                          folder_of(name) + ".part' '" + folder_of(name) + "'\n");
  const auto entry = [&](const std::string& file, const std::string& extra) {
    return d.home.write(file, "[Desktop Entry]\nType=Application\nName=Entry\nExec=" +
                                  d.bin.file("entry-app") + "\n" + extra);
  };
  const auto wait_read = [&](const std::string& name) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(folder_of(name)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(folder_of(name));
    std::string line;
    std::getline(in, line);
    std::filesystem::remove(folder_of(name));
    return line;
  };
  const std::string in_home = std::filesystem::canonical(d.home.path);
  EXPECT_EQ(run_opener({"opener"}, std::chrono::seconds(10)).result, OpenerRun::Result::opened);
  EXPECT_EQ(wait_read("opener"), in_home);
  EXPECT_EQ(start_detached({"detached"}), std::nullopt);
  EXPECT_EQ(wait_read("detached"), in_home);
  EXPECT_TRUE(launch_desktop_entry(entry("plain.desktop", "")));
  EXPECT_EQ(wait_read("entry-app"), in_home);
  EXPECT_TRUE(launch_desktop_entry(entry("own.desktop", "Path=" + other.path + "\n")));
  EXPECT_EQ(wait_read("entry-app"), std::filesystem::canonical(other.path).string());
  ASSERT_EQ(::chdir(ours.c_str()), 0);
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

TEST(OpenSoundSettings, SaysSoWhenNoSoundSettingsAppOpened) {
  Desktop d;
  const char* none = "No sound settings app on this computer opened.";
  EXPECT_EQ(open_sound_settings().body, none);
  d.stubs.add("gnome-control-center");
  ASSERT_TRUE(open_sound_settings().ok);
  EXPECT_EQ(d.stubs.wait_for("gnome-control-center"), (Lines{"sound", "--"}));
  d.stubs.add("pavucontrol", "exit 1\n");
  EXPECT_EQ(open_sound_settings().body, none);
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
      save_image("data:image/png;base64," + base64_encode(png), "../../etc/passwd", d.roots());
  ASSERT_TRUE(a.ok) << a.body;
  const std::string path = d.home.path + "/Downloads/etcpasswd.png";
  EXPECT_EQ(a.body, "\"" + path + "\"");
  EXPECT_EQ(d.home.read("Downloads/etcpasswd.png"), png);
  EXPECT_EQ(d.stubs.wait_for("xdg-open"), (Lines{d.home.path + "/Downloads", "--"}));

  // Twice with the same name replaces the first; no comma means the whole text is Base64.
  ASSERT_TRUE(save_image(base64_encode("second"), "../../etc/passwd", d.roots()).ok);
  EXPECT_EQ(d.home.read("Downloads/etcpasswd.png"), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.home.file("Downloads")), {}), 1);
}

TEST(SaveImage, ReplacesALinkAtTheNameWithoutWritingThroughIt) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("Downloads"));
  d.home.write("keys", "secret");
  std::filesystem::create_symlink(d.home.file("keys"), d.home.file("Downloads/Brevolin.png"));
  ASSERT_TRUE(save_image(base64_encode("img"), "", d.roots()).ok);
  EXPECT_EQ(d.home.read("keys"), "secret");
  EXPECT_FALSE(std::filesystem::is_symlink(d.home.file("Downloads/Brevolin.png")));
  EXPECT_EQ(d.home.read("Downloads/Brevolin.png"), "img");
}

TEST(SaveImage, GoesIntoTheDownloadFolderMadeWhenMissing) {
  Desktop d;
  // A fresh account: no ~/Downloads yet.
  Answer a = save_image(base64_encode("img"), "x", d.roots());
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(d.home.read("Downloads/x.png"), "img");
  // The folder the desktop names for downloads.
  d.home.write(".config/user-dirs.dirs",
               "XDG_DOWNLOAD_DIR=\"$HOME/T\xc3\xa9l\xc3\xa9\x63hargements\"\n");
  a = save_image(base64_encode("img"), "x", d.roots());
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(d.home.read("T\xc3\xa9l\xc3\xa9\x63hargements/x.png"), "img");
}

TEST(SaveImage, RefusesAFolderThatIsNoneInWords) {
  Desktop d;
  d.home.write("Downloads", "a file");
  EXPECT_EQ(save_image(base64_encode("x"), "x", d.roots()).body,
            "Brevolin can't save into " + d.home.path + "/Downloads: it is not a folder.");
  EXPECT_EQ(d.home.read("Downloads"), "a file");
}

// Another account's folder, open to all (0777) like a shared scratch folder: as root one made
// for brevolin-other, else the system's /tmp.
struct TheirFolder {
  TempDir base;
  std::string path = "/tmp";
  TheirFolder() {
    if (::geteuid() != 0) return;
    const passwd* pw = ::getpwnam("brevolin-other");
    path = base.file("x");
    std::filesystem::create_directory(path);
    ::chmod(path.c_str(), 0777);
    EXPECT_EQ(::chown(path.c_str(), pw ? pw->pw_uid : 65534, pw ? pw->pw_gid : 65534), 0);
  }
};

TEST(SaveImage, NeverSavesIntoAnotherUsersFolder) {
  Desktop d;
  TheirFolder theirs;
  const std::string made = theirs.path + "/brevolin-made-" + std::to_string(::getpid());
  // Ours, but reached through theirs.
  if (::geteuid() == 0) std::filesystem::create_directory(theirs.path + "/Downloads");
  std::filesystem::create_directory_symlink(theirs.path, d.home.file("lnkdir"));
  const std::string cases[] = {theirs.path, "$HOME/lnkdir/Downloads", made + "/Downloads"};
  for (const std::string& folder : cases) {
    d.home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + folder + "\"\n");
    const Answer a = save_image(base64_encode("img"), "card", d.roots());
    EXPECT_FALSE(a.ok) << folder;
    EXPECT_NE(a.body.find(": it leads into another user's folder."), std::string::npos) << a.body;
  }
  EXPECT_FALSE(std::filesystem::exists(theirs.path + "/card.png"));
  EXPECT_FALSE(std::filesystem::exists(theirs.path + "/Downloads/card.png"));
  EXPECT_FALSE(std::filesystem::exists(made));
  // A link to a folder of the user's own is still the way to keep downloads elsewhere.
  std::filesystem::create_directory(d.home.file("disk"));
  std::filesystem::create_directory_symlink(d.home.file("disk"), d.home.file("dl"));
  d.home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl/new\"\n");
  ASSERT_TRUE(save_image(base64_encode("img"), "card", d.roots()).ok);
  EXPECT_EQ(d.home.read("disk/new/card.png"), "img");
}

TEST(SaveImage, FailuresWriteNothing) {
  Desktop d;
  std::filesystem::create_directory(d.home.file("Downloads"));
  EXPECT_EQ(save_image("data:,QUJ", "x", d.roots()).body, "Invalid padding");
  EXPECT_EQ(save_image("data:,QUJDQ", "x", d.roots()).body, "Invalid input length: 5");
  EXPECT_EQ(save_image("data:,QUJD=", "x", d.roots()).body, "Invalid symbol 61, offset 4.");
  EXPECT_EQ(save_image(std::string(48u << 20, 'A'), "x", d.roots()).body,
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
