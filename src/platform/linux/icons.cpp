/*
 * Finds and draws icons for paths on disk, using the XDG icon and pixmap folders. icon_search
 * collects those folders once, and icon_file_for_path then chooses by the kind of file. Folders
 * get the theme's folder icon. Files already inside an icon folder are used as they are. Desktop
 * entries use their Icon key. Executables use the Icon key of an entry that runs them, and other
 * files get their content type's generic icon. find_theme_icon ranks each theme's size folders
 * with size_penalty, and render_icon_png turns the chosen file into a square PNG of the requested
 * size.
 */
#include "platform/icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/desktop_apps.h"
#include "platform/xdg_dirs.h"
#include "util/files.h"

namespace brevolin {
namespace {

// Upper bounds on what is read: one desktop entry, one icon file, a PNG's side (checked from its
// header before decoding), and the directory entries scanned while looking for an executable's
// desktop entry.
constexpr std::size_t kMaxEntryBytes = 1u << 20;
constexpr std::size_t kMaxIconBytes = 4u << 20;
constexpr std::uint32_t kMaxPngSide = 4096;  // a larger PNG would decode into hundreds of MB
constexpr std::size_t kMaxEntriesScanned = 20'000;

// Lets unique_ptr hold a GObject reference and drop it with g_object_unref; a null pointer is
// skipped.
struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// stat follows links, so a link to a regular file counts as one.
bool is_regular(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool has_suffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

// The pixel size a theme folder holds: "64x64" and "64x64@2" give 64; "scalable" gives 0.
std::optional<int> folder_size(std::string_view dir) {
  if (dir == "scalable") return 0;
  int size = 0;
  const auto [end, ec] = std::from_chars(dir.data(), dir.data() + dir.size(), size);
  // from_chars stops at the first non-digit, so "64x64@2" gives 64, while a name that does not
  // start with a positive number, such as "apps", gives none.
  if (ec != std::errc{} || end == dir.data() || size <= 0) return std::nullopt;
  return size;
}

// Lower is better: the exact size, then a scalable drawing, then larger sizes (they shrink
// well), then smaller ones.
int size_penalty(int folder, int wanted) {
  // Wanting 48: a 48 folder scores 0, scalable scores 1, 64 scores 18 and 32 scores 100016, so any
  // larger size beats any smaller one.
  if (folder == wanted) return 0;
  if (folder == 0) return 1;
  if (folder > wanted) return 2 + (folder - wanted);
  return 100'000 + (wanted - folder);
}

// The program of an Exec line: leading blanks are skipped, and a double-quoted first word is taken
// up to the closing quote, any other word up to the next space or tab.
std::string first_exec_word(std::string_view exec) {
  while (!exec.empty() && (exec.front() == ' ' || exec.front() == '\t')) exec.remove_prefix(1);
  if (!exec.empty() && exec.front() == '"') {
    exec.remove_prefix(1);
    return std::string(exec.substr(0, exec.find('"')));
  }
  return std::string(exec.substr(0, exec.find_first_of(" \t")));
}

bool runs(const std::optional<std::string>& exec, const std::string& path, std::string_view base) {
  if (!exec) return false;
  const std::string word = first_exec_word(*exec);
  if (word.empty()) return false;
  // A bare command name is compared with the executable's file name, so "gimp %U" matches
  // /usr/bin/gimp; a word with a slash must equal the whole path.
  return word == path || (word.find('/') == std::string::npos && word == base);
}

// Declared ahead because icon_of_executable hands a matching entry's text to it.
std::optional<std::string> icon_of_entry_text(const IconSearch& search, std::string_view text,
                                              int size);

std::optional<std::string> icon_of_executable(const IconSearch& search, const std::string& path,
                                              int size) {
  namespace fs = std::filesystem;
  const std::string base = fs::path(path).filename().string();
  std::size_t scanned = 0;
  for (const std::string& dir : search.app_dirs) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // The count runs across all application folders, so the whole search gives up once
      // kMaxEntriesScanned entries have been visited in total.
      if (++scanned > kMaxEntriesScanned) return std::nullopt;
      if (it->path().extension() != ".desktop") continue;
      auto text = read_file(it->path().string(), kMaxEntryBytes);
      if (!text) continue;
      const DesktopEntry e = parse_desktop_entry(*text);
      // Hidden entries are skipped, and either TryExec or Exec may name the program; the first
      // matching entry that yields an icon wins, in folder order.
      if (e.hidden || !(runs(e.try_exec, path, base) || runs(e.exec, path, base))) continue;
      if (auto icon = icon_of_entry_text(search, *text, size)) return icon;
    }
  }
  return std::nullopt;
}

std::optional<std::string> icon_of_entry_text(const IconSearch& search, std::string_view text,
                                              int size) {
  const DesktopEntry e = parse_desktop_entry(text);
  if (!e.icon) return std::nullopt;
  const std::string& icon = *e.icon;
  // An absolute Icon path is used only when it is a regular PNG or SVG file; a relative one
  // containing a slash is refused, and a bare name loses a .png, .svg or .xpm ending before the
  // theme lookup.
  if (icon.front() == '/') {
    if ((has_suffix(icon, ".png") || has_suffix(icon, ".svg")) && is_regular(icon)) return icon;
    return std::nullopt;
  }
  if (icon.find('/') != std::string::npos) return std::nullopt;
  std::string name = icon;
  for (std::string_view ext : {".png", ".svg", ".xpm"})
    if (has_suffix(name, ext)) name.resize(name.size() - ext.size());
  return find_theme_icon(search, name, size);
}

std::optional<std::string> generic_icon_for_file(const IconSearch& search, const std::string& path,
                                                 int size) {
  // The type is guessed from the name alone: reading the file could block or leak its content.
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  std::optional<std::string> found;
  if (type) {
    if (gchar* generic = g_content_type_get_generic_icon_name(type)) {
      found = find_theme_icon(search, generic, size);
      g_free(generic);
    }
    g_free(type);
  }
  // text-x-generic is the fallback when the type has no generic icon name or no theme holds it.
  if (!found) found = find_theme_icon(search, "text-x-generic", size);
  return found;
}

// An icon the themes themselves hold (the OS's logo is named by its file): only PNG or SVG files
// that, links resolved, lie inside an icon or pixmap folder are drawn as they are.
std::optional<std::string> theme_icon_file(const IconSearch& search, const std::string& path) {
  if (!has_suffix(path, ".png") && !has_suffix(path, ".svg")) return std::nullopt;
  std::error_code ec;
  // canonical resolves links and fails for a missing file. Each base folder is resolved the same
  // way, and the '/' added to the prefix test keeps a folder named "icons2" from matching "icons".
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  const std::string file = real.string();
  for (const auto* dirs : {&search.icon_dirs, &search.pixmap_dirs})
    for (const std::string& dir : *dirs) {
      const std::filesystem::path base = std::filesystem::canonical(dir, ec);
      if (ec) continue;
      if (file.starts_with(base.string() + "/")) return file;
    }
  return std::nullopt;
}

}  // namespace

IconSearch icon_search(const Roots& roots) {
  IconSearch s;
  const XdgDirs data = xdg_data_dirs(roots);
  // Search order is the user's data icons, then ~/.icons, then each system data folder; pixmaps
  // come from the system folders only, and the themes are tried hicolor first, then Adwaita.
  if (!data.home.empty()) s.icon_dirs.push_back(data.home + "/icons");
  if (!roots.home.empty()) s.icon_dirs.push_back(roots.home + "/.icons");
  for (const std::string& dir : data.system) {
    s.icon_dirs.push_back(dir + "/icons");
    s.pixmap_dirs.push_back(dir + "/pixmaps");
  }
  s.themes = {"hicolor", "Adwaita"};
  s.app_dirs = xdg_application_dirs(roots);
  return s;
}

std::optional<std::string> find_theme_icon(const IconSearch& search, std::string_view name,
                                           int size) {
  namespace fs = std::filesystem;
  // A name with a slash, or . or .., is refused so that the lookup cannot leave the theme folders.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  for (const std::string& theme : search.themes) {
    // Each theme is searched in full, across every icon folder, before the next one, so a hit in
    // an earlier theme wins even at a worse size.
    std::optional<std::string> best;
    int best_penalty = 0;
    for (const std::string& base : search.icon_dirs) {
      std::error_code ec;
      for (fs::directory_iterator sizes(base + "/" + theme, ec), end; !ec && sizes != end;
           sizes.increment(ec)) {
        const auto folder = folder_size(sizes->path().filename().string());
        if (!folder) continue;
        const int penalty = size_penalty(*folder, size);
        // A size folder that scores no better than the best so far is not opened, so on equal
        // penalties the first file found is kept.
        if (best && penalty >= best_penalty) continue;
        std::error_code ec2;
        // Every subfolder of the size folder is tried for the name, and the first hit ends the
        // search of that size folder.
        for (fs::directory_iterator ctx(sizes->path(), ec2); !ec2 && ctx != end;
             ctx.increment(ec2)) {
          const std::string stem = ctx->path().string() + "/" + std::string(name);
          // Scalable folders are searched for .svg only, and sized folders for .png only.
          const std::string file = *folder == 0 ? stem + ".svg" : stem + ".png";
          if (is_regular(file)) {
            best = file;
            best_penalty = penalty;
            break;
          }
        }
      }
    }
    if (best) return best;
  }
  // When no theme has the name, the pixmap folders are tried, PNG before SVG, whatever size the
  // file is.
  for (const std::string& dir : search.pixmap_dirs)
    for (std::string_view ext : {".png", ".svg"}) {
      const std::string file = dir + "/" + std::string(name) + std::string(ext);
      if (is_regular(file)) return file;
    }
  return std::nullopt;
}

std::optional<std::string> icon_file_for_path(const IconSearch& search, const std::string& path,
                                              int size) {
  struct stat st {};
  // stat follows links, so a link to a folder gets the folder icon; a missing path, or anything
  // that is neither a folder nor a regular file, gives none.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return find_theme_icon(search, "folder", size);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  // A file that already lies inside an icon folder is its own icon, whatever else it is.
  if (auto icon = theme_icon_file(search, path)) return icon;
  if (has_suffix(path, ".desktop")) {
    auto text = read_file(path, kMaxEntryBytes);
    return text ? icon_of_entry_text(search, *text, size) : std::nullopt;
  }
  // Any execute bit counts; when no desktop entry runs the file, the generic executable icon is
  // used.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
    if (auto icon = icon_of_executable(search, path, size)) return icon;
    return find_theme_icon(search, "application-x-executable", size);
  }
  return generic_icon_for_file(search, path, size);
}

std::optional<std::string> render_icon_png(std::string_view bytes, int size) {
  static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.starts_with(kPngSignature)) {
    // A PNG's width and height sit big-endian at bytes 16 and 20, so at least 24 bytes are needed,
    // and a side over kMaxPngSide is refused before decoding; other formats go straight to the
    // decoder.
    if (bytes.size() < 24) return std::nullopt;
    auto be32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    if (be32(16) > kMaxPngSide || be32(20) > kMaxPngSide) return std::nullopt;
  }
  // With no destroy function the stream uses bytes in place, and they stay alive throughout this
  // call.
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
      bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
  GError* error = nullptr;
  GObjectPtr<GdkPixbuf> drawn(
      gdk_pixbuf_new_from_stream_at_scale(stream.get(), size, size, TRUE, nullptr, &error));
  if (error) g_error_free(error);
  if (!drawn) return std::nullopt;

  // A fully transparent square receives the drawing centred: a 64×32 result in a 64 square lands
  // at y 16.
  GObjectPtr<GdkPixbuf> canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size));
  if (!canvas) return std::nullopt;
  gdk_pixbuf_fill(canvas.get(), 0x00000000);
  const int w = std::min(gdk_pixbuf_get_width(drawn.get()), size);
  const int h = std::min(gdk_pixbuf_get_height(drawn.get()), size);
  const int x = (size - w) / 2;
  const int y = (size - h) / 2;
  // Offsets equal to the destination position and a scale of 1 copy the drawing unchanged, blended
  // at full opacity over the transparent canvas.
  gdk_pixbuf_composite(drawn.get(), canvas.get(), x, y, w, h, x, y, 1.0, 1.0, GDK_INTERP_BILINEAR,
                       255);

  gchar* buffer = nullptr;
  gsize length = 0;
  // Encoded back to PNG; the encoder's buffer is copied into the string and then freed.
  if (!gdk_pixbuf_save_to_buffer(canvas.get(), &buffer, &length, "png", &error, nullptr)) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::string png(buffer, length);
  g_free(buffer);
  return png;
}

std::optional<std::string> draw_icon_file(const std::string& path, int size) {
  // The read is capped at kMaxIconBytes, and any failure to read the file gives none.
  auto bytes = read_file(path, kMaxIconBytes);
  if (!bytes) return std::nullopt;
  return render_icon_png(*bytes, size);
}

}  // namespace brevolin
