/*
 * Checks how a path is turned into an icon image and cached as a data URI. draw_desktop_icon finds
 * a theme icon for a desktop entry, folder, program or file type and renders it as a 64-pixel PNG,
 * setting stand_in when it falls back to the generic icon. render_icon_png takes image bytes and a
 * size. app_icon wraps a drawing callback with an IconCache that keeps real icons, redraws misses
 * and stand_in results after stand_in_life, and drops the least recently used path beyond
 * capacity. The centre pixel's colour tells which fixture file was drawn.
 */
#include "commands/app_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/icons.h"
#include "support/path_stub.h"
#include "support/temp_dir.h"
#include "util/base64.h"

namespace brevolin {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Encodes a square RGBA image filled with one colour as PNG bytes through gdk-pixbuf; the bytes
// are copied into the returned string before the buffer and pixbuf are freed.
std::string solid_png(int side, std::uint32_t rgba) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
  gdk_pixbuf_fill(p, rgba);
  gchar* buf = nullptr;
  gsize len = 0;
  gdk_pixbuf_save_to_buffer(p, &buf, &len, "png", nullptr, nullptr);
  std::string out(buf, len);
  g_free(buf);
  g_object_unref(p);
  return out;
}

// Width, height and centre pixel of a decoded PNG, which is enough to tell which fixture icon was
// drawn.
struct Decoded {
  int width = 0, height = 0;
  std::uint32_t center = 0;  // 0xRRGGBBAA
};

// Returns nullopt when gdk-pixbuf cannot read the bytes; otherwise it finds the centre pixel from
// the row stride and channel count.
std::optional<Decoded> decode(std::string_view png) {
  GInputStream* s =
      g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GdkPixbuf* p = gdk_pixbuf_new_from_stream(s, nullptr, nullptr);
  g_object_unref(s);
  if (!p) return std::nullopt;
  Decoded d{gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p), 0};
  const guchar* px = gdk_pixbuf_get_pixels(p) + (d.height / 2) * gdk_pixbuf_get_rowstride(p) +
                     (d.width / 2) * gdk_pixbuf_get_n_channels(p);
  // Packs red, green, blue and alpha into one word; reading px[3] relies on the drawn icons having
  // an alpha channel.
  d.center = static_cast<std::uint32_t>(px[0]) << 24 | px[1] << 16 | px[2] << 8 | px[3];
  g_object_unref(p);
  return d;
}

// Each colour marks a source: red the 48-pixel tool and image-type icons, green the 256-pixel
// tool, blue the vector and the file outside the themes, grey the folder and generic program
// icons.
constexpr std::uint32_t kRed = 0xff0000ff, kGreen = 0x00ff00ff, kBlue = 0x0000ffff,
                        kGrey = 0x808080ff;

// A data folder with a small hicolor theme and application entries ahead of the system's (whose
// MIME database the image loaders need), and a home without icons.
struct IconWorld {
  // Declared first so it exists before the ScopedEnv members use its path, and is destroyed only
  // after they restore the environment.
  TempDir data;
  // The fixture's folder comes before /usr/share, so its hicolor icons and entries are found first
  // while the system MIME data stays reachable.
  ScopedEnv dirs{"XDG_DATA_DIRS", data.path + ":/usr/share"};
  // XDG_DATA_HOME is unset while the fixture lives, so no user data folder adds icons or entries.
  ScopedEnv data_home{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv home{"HOME", data.path + "/home"};
  IconWorld() {
    namespace fs = std::filesystem;
    for (const char* d : {"icons/hicolor/48x48/apps", "icons/hicolor/256x256/apps",
                          "icons/hicolor/scalable/apps", "icons/hicolor/64x64/places",
                          "icons/hicolor/48x48/mimetypes", "applications", "bin", "home", "stuff"})
      fs::create_directories(data.file(d));
    data.write("icons/hicolor/48x48/apps/tool.png", solid_png(48, kRed));
    data.write("icons/hicolor/256x256/apps/tool.png",
               solid_png(256, kGreen));  // the closer larger size wins
    data.write("icons/hicolor/scalable/apps/vector.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
               "<rect width='16' height='16' fill='#0000ff'/></svg>");
    data.write("icons/hicolor/64x64/places/folder.png", solid_png(64, kGrey));
    data.write("icons/hicolor/48x48/mimetypes/image-x-generic.png", solid_png(48, kRed));
    data.write("icons/hicolor/48x48/mimetypes/application-x-executable.png", solid_png(48, kGrey));
    // Exec holds the program's full path followed by a field code, and bin/tool must still be
    // matched to this entry.
    data.write("applications/tool.desktop",
               "[Desktop Entry]\nName=Tool\nIcon=tool\nExec=" + data.file("bin/tool") + " %U\n");
    data.write("applications/vector.desktop",
               "[Desktop Entry]\nName=Vector\nIcon=vector.svg\nExec=vector\n");
    data.write("bin/tool", "#!/bin/sh\n");
    chmod(data.file("bin/tool").c_str(), 0755);
    data.write("bin/vector", "#!/bin/sh\n");
    chmod(data.file("bin/vector").c_str(), 0755);
    data.write("bin/unknown", "#!/bin/sh\n");
    chmod(data.file("bin/unknown").c_str(), 0755);
    // A real PNG outside any theme: every case that reaches it must yield a type or generic icon,
    // never its blue pixels.
    data.write("stuff/secret.png", solid_png(64, kBlue));
  }
};

std::optional<Decoded> drawn(const std::string& path) {
  auto icon = draw_desktop_icon(path);
  if (!icon.png) return std::nullopt;
  return decode(*icon.png);
}

// Every result is expected at 64 by 64 whatever the source size: 48, 64 or 256 pixels, or a
// 16-unit SVG.
TEST(AppIcon, DrawsTheThemeIconOfEntriesFoldersAndPrograms) {
  IconWorld w;
  struct Case {
    std::string path;
    std::uint32_t center;
  };
  const Case cases[] = {
      {w.data.file("applications/tool.desktop"), kGreen},
      {w.data.file("applications/vector.desktop"), kBlue},
      {w.data.file("stuff"), kGrey},
      {w.data.file("bin/tool"), kGreen},        // the entry whose Exec names it
      {w.data.file("bin/vector"), kBlue},       // an Exec word without a folder matches by name
      {w.data.file("bin/unknown"), kGrey},      // the generic program icon
      {w.data.file("stuff/secret.png"), kRed},  // its type's icon, never its own pixels
      {w.data.file("icons/hicolor/scalable/apps/vector.svg"), kBlue},  // a theme's own icon file
      {w.data.file("icons/hicolor/256x256/apps/tool.png"), kGreen},
      {w.data.file("icons/hicolor/48x48/apps/link.png"),
       kRed},  // links out of the themes: not itself
      {w.data.file("icons/hicolor/48x48/apps/../../../../stuff/secret.png"), kRed},
  };
  // The link is made after the case list but before the loop; it points from inside a theme folder
  // to the blue file, and red means the image-type icon was used.
  std::filesystem::create_symlink(w.data.file("stuff/secret.png"),
                                  w.data.file("icons/hicolor/48x48/apps/link.png"));
  for (const Case& c : cases) {
    auto d = drawn(c.path);
    ASSERT_TRUE(d) << c.path;
    EXPECT_EQ(d->width, 64) << c.path;
    EXPECT_EQ(d->height, 64) << c.path;
    EXPECT_EQ(d->center, c.center) << c.path << std::hex << " " << d->center;
  }
}

// Each listed path yields the generic grey icon with stand_in set: a FIFO named like an entry, an
// entry without Icon, an Icon that climbs out with .., an absolute Icon outside the themes, an
// entry over 1 MiB, a missing file and empty text.
TEST(AppIcon, TheGenericIconForWhatHasNoneOrCannotBeReadSafely) {
  IconWorld w;
  mkfifo(w.data.file("applications/fifo.desktop").c_str(), 0600);
  w.data.write("applications/noicon.desktop", "[Desktop Entry]\nName=None\n");
  w.data.write("applications/escape.desktop", "[Desktop Entry]\nIcon=../../stuff/secret\n");
  w.data.write("applications/abs.desktop",
               "[Desktop Entry]\nIcon=" + w.data.file("stuff/secret.txt") + "\n");
  w.data.write("applications/big.desktop",
               "[Desktop Entry]\nIcon=tool\n" + std::string(1u << 20, '#'));
  for (const std::string& path :
       {w.data.file("applications/fifo.desktop"), w.data.file("applications/noicon.desktop"),
        w.data.file("applications/escape.desktop"), w.data.file("applications/abs.desktop"),
        w.data.file("applications/big.desktop"), w.data.file("missing"), std::string("")}) {
    const DrawnIcon icon = draw_desktop_icon(path);
    EXPECT_TRUE(icon.stand_in) << path;
    ASSERT_TRUE(icon.png) << path;
    EXPECT_EQ(decode(*icon.png)->center, kGrey) << path;
  }
  // A path with an embedded NUL gets no image at all, not even the generic one.
  EXPECT_FALSE(draw_desktop_icon(w.data.file("stuff") + std::string("\0/x", 3)).png);

  // A PNG that claims to be larger than any icon is not decoded.
  std::string bomb = solid_png(8, kRed);
  // In a PNG the IHDR width and height fields start at byte 16, and these eight bytes overwrite
  // both with a very large size.
  bomb.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));
  EXPECT_FALSE(render_icon_png(bomb, 64));
  EXPECT_FALSE(render_icon_png("not an image", 64));
}

// The callback logs each path; /none draws nothing and /later is flagged stand_in. The log shows
// /a and /a/ drawn separately, a repeated /a and a repeated miss on /none served from the cache,
// and /later returning the same URI as /a because both draw the same bytes.
TEST(AppIcon, CachesByTheExactPathTextStandInsOnlyForAWhile) {
  IconCache cache;
  std::vector<std::string> drawn_paths;
  auto draw = [&](const std::string& p) -> DrawnIcon {
    drawn_paths.push_back(p);
    if (p == "/none") return {};
    return {std::string("PNG"), p == "/later"};
  };
  // A fixed time one hour after the clock's epoch makes expiry depend only on the times passed in.
  const auto t = IconCache::Clock::time_point{} + std::chrono::hours(1);
  const auto first = app_icon(cache, "/a", draw, t);
  EXPECT_EQ(first, "data:image/png;base64," + base64_encode("PNG"));
  EXPECT_EQ(app_icon(cache, "/a", draw, t), first);
  EXPECT_EQ(app_icon(cache, "/a/", draw, t), first);
  EXPECT_EQ(app_icon(cache, "/none", draw, t), std::nullopt);
  EXPECT_EQ(app_icon(cache, "/none", draw, t), std::nullopt);
  EXPECT_EQ(app_icon(cache, "/later", draw, t), first);
  EXPECT_EQ(drawn_paths, (std::vector<std::string>{"/a", "/a/", "/none", "/later"}));

  // After a while a miss and a stand-in are drawn again; a real icon is not.
  const auto later = t + cache.stand_in_life + std::chrono::seconds(1);
  drawn_paths.clear();
  for (const char* p : {"/a", "/none", "/later"}) app_icon(cache, p, draw, later);
  EXPECT_EQ(drawn_paths, (std::vector<std::string>{"/none", "/later"}));
}

// With capacity 3, reusing /1 before /4 arrives leaves /2 as the least recently used, so /2 is
// dropped. Then 10,000 new paths keep both the icon map and the recency list at 3 entries.
TEST(AppIcon, TheCacheKeepsOnlyTheMostRecentlyUsed) {
  IconCache cache;
  cache.capacity = 3;
  int draws = 0;
  auto draw = [&](const std::string&) -> DrawnIcon {
    ++draws;
    return {std::string("PNG"), false};
  };
  for (const char* p : {"/1", "/2", "/3", "/1", "/4"})
    app_icon(cache, p, draw);  // "/2" is the oldest
  EXPECT_EQ(cache.icons.size(), 3u);
  EXPECT_FALSE(cache.icons.contains("/2"));
  EXPECT_TRUE(cache.icons.contains("/1"));
  for (int i = 0; i < 10'000; ++i) app_icon(cache, "/many/" + std::to_string(i), draw);
  EXPECT_EQ(cache.icons.size(), 3u);
  EXPECT_EQ(cache.recent.size(), 3u);
}

}  // namespace
}  // namespace brevolin
