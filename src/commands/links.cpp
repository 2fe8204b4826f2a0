#include "commands/links.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/download_folder.h"
#include "platform/opener.h"
#include "platform/unicode.h"
#include "util/base64.h"
#include "util/files.h"
#include "util/json_writer.h"
#include "util/text.h"
#include "util/words.h"

namespace brevolin {
namespace {

constexpr std::string_view kRefusedLink = "Only web and email links can be opened";
constexpr std::string_view kMissingFile = "That file no longer exists";
constexpr const char* kStorageTools[] = {"baobab", "filelight", "gnome-disks"};
// Where recording and playback are allowed per app: the sound server's own mixer first.
const std::vector<std::string> kSoundSettings[] = {{"pavucontrol"},
                                                   {"gnome-control-center", "sound"}};
// A share card is a few hundred kilobytes; anything near this is not one.
constexpr std::size_t kMaxImageBytes = 32u << 20;

// An opener answers within moments; one that waits for the app it started is left to it.
std::atomic<std::chrono::milliseconds::rep> opener_wait_ms{5000};

// More rounds of decoding than any mail client applies to a link.
constexpr int kMailtoDecodingRounds = 8;

// The opener's own exit status says whether anything opened; a failure is said in the user's
// words, a program that could not be started in the system's.
void handed_over(const std::vector<std::string>& argv, std::string nothing_opened,
                 HandOverDone done) {
  run_opener(argv, opener_wait(),
             [nothing_opened = std::move(nothing_opened), done = std::move(done)](OpenerRun run) {
               switch (run.result) {
                 case OpenerRun::Result::opened: return done(Answer::null());
                 case OpenerRun::Result::failed: return done(Answer::error(nothing_opened));
                 case OpenerRun::Result::not_started: break;
               }
               done(Answer::error(run.system_text));
             });
}

std::string on_this_computer(std::string_view what, std::string_view did) {
  return "No " + std::string(what) + " on this " + std::string(words::computer) + " " +
         std::string(did) + ".";
}

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string parent_folder(const std::string& path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  const std::size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

void show_in_file_manager(const std::string& path, HandOverDone done) {
  show_item_in_file_manager(path, [path, done = std::move(done)](bool shown) {
    if (shown) return done(Answer::null());
    handed_over({"xdg-open", parent_folder(path)},
                on_this_computer("file manager", "showed the folder"), done);
  });
}

// One round of form decoding: "%hh" to its byte, "+" to a blank; a broken escape stays.
std::string form_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
        hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// A character spelt in more bytes than UTF-8 allows ("%C0%80" for NUL), or in the five- and
// six-byte forms only old decoders read: a lenient client reads the character it stands for.
bool holds_overlong_utf8(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) continue;
    if (c == 0xC0 || c == 0xC1 || c >= 0xF8 || (c == 0xE0 && next < 0xA0) ||
        (c == 0xF0 && next < 0x90))
      return true;
  }
  return false;
}

// The fields a mail link may carry: the addresses, the subject and body, and what places a reply.
// Names are matched as written, in ASCII, in any case: a client that trims, skips or folds
// characters it does not show (a control, a no-break or zero-width space) cannot turn any of
// these into another field, such as one that attaches a file.
constexpr std::string_view kMailFields[] = {"to",   "cc",          "bcc",     "subject",
                                            "body", "in-reply-to", "keywords"};

bool mail_field(std::string_view name) {
  return std::any_of(std::begin(kMailFields), std::end(kMailFields), [name](std::string_view f) {
    return name.size() == f.size() && ascii_lower(name) == f;
  });
}

// Whether any of the fields that "?", "&" and ";" split the text into is `unknown`.
template <typename Unknown>
bool any_field(std::string_view text, Unknown unknown) {
  for (;;) {
    const std::size_t end = text.find_first_of("?&;");
    if (unknown(text.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
}

// Whether text that a client splits only once it has decoded it holds a field a mail link may
// not carry: each piece with "=" sets the field named before it; one without sets none (a
// value's own ";" or "?" leaves one).
bool holds_unknown_field(std::string_view decoded) {
  return any_field(decoded, [](std::string_view piece) {
    const std::size_t equals = piece.find('=');
    return equals != std::string_view::npos && !mail_field(piece.substr(0, equals));
  });
}

// Whether a field of the link's query names what a mail link may not carry. Its name is what
// stands before its own "=", and its value is left alone: a mail client splits the link's fields
// before it decodes them, so an escaped "&" or "=" there ("Q%26A") stays text. A field without
// "=" is all name; a client that decodes it before it splits reads every field it holds, so they
// are checked as every round of decoding leaves them.
bool unknown_field(std::string_view field) {
  if (const std::size_t equals = field.find('='); equals != std::string_view::npos)
    return !mail_field(field.substr(0, equals));
  std::string name(field);
  for (int round = 0; round < kMailtoDecodingRounds; ++round) {
    if (holds_unknown_field(name)) return true;
    std::string decoded = form_decoded(name);
    if (decoded == name) return false;
    name = std::move(decoded);
  }
  return true;
}

// Whether the link's fields, or the fields an escaped "?" in its address begins, have a name a
// mail link may not carry. Only a client that decodes the address before it splits it finds
// fields there, so what follows the "?" is read as such a client reads it, in every round.
bool unknown_mail_fields(std::string_view url) {
  const std::size_t query = url.find('?');
  if (query != std::string_view::npos && any_field(url.substr(query + 1), unknown_field))
    return true;
  std::string address(url.substr(0, query));
  for (int round = 0; round < kMailtoDecodingRounds; ++round) {
    if (const std::size_t begins = address.find('?');
        begins != std::string::npos &&
        holds_unknown_field(std::string_view(address).substr(begins + 1)))
      return true;
    std::string decoded = form_decoded(address);
    if (decoded == address) return false;
    address = std::move(decoded);
  }
  return true;
}

// Some mail clients attach the local files that a mailto link names. They decode the link's
// escapes, some more than once, so the field names are checked as every round of decoding leaves
// them, and only known ones pass; a NUL, or a longer spelling of one (or of a separator), would
// cut the link short or split it anew where a client reads it. Escapes nested deeper than the
// rounds checked are refused: each round of a "%2525..." chain peels off only one "25", so
// following them all would cost the square of the link's length.
bool mailto_unsafe(std::string_view url) {
  if (unknown_mail_fields(url)) return true;
  std::string text(url);
  for (int round = 0; round < kMailtoDecodingRounds; ++round) {
    if (text.find('\0') != std::string::npos || holds_overlong_utf8(text)) return true;
    std::string decoded = form_decoded(text);
    if (decoded == text) return false;
    text = std::move(decoded);
  }
  return true;
}

bool kept_in_name(char32_t cp) {
  // Combining marks are parts of the letters they follow: vowel signs, viramas and accents
  // ("नमस्ते" keeps all six of its characters).
  return cp == U' ' || cp == U'-' || cp == U'_' || is_letter_mark_or_number(cp);
}

std::string random_suffix() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto fallback =
        static_cast<unsigned long long>(getpid()) ^ reinterpret_cast<std::uintptr_t>(&bytes);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(fallback >> (8 * i));
  }
  char hex[17];
  for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return hex;
}

// The image replaces whatever stands at `name` in the folder as a whole, and never through a
// link there: a file is written beside it, created afresh (never an existing one, never a link),
// and renamed over the name. Both go through the folder's descriptor, the one that was checked.
std::optional<std::string> write_replacing(int dir, const std::string& name,
                                           std::string_view bytes) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp = ".brevolin-" + random_suffix() + ".png.tmp";
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (fd < 0) return os_error_text(EEXIST);
  int err = 0;
  for (std::size_t done = 0; done < bytes.size() && err == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir, temp.c_str(), 0);
    return os_error_text(err);
  }
  return std::nullopt;
}

}  // namespace

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !is_valid_utf8(home)) return "/";
  return home;
}

bool link_allowed(std::string_view url) {
  const bool web = url.size() >= 8 && url.substr(0, 8) == "https://";
  const bool mail = url.size() >= 7 && url.substr(0, 7) == "mailto:";
  if (!web && !mail) return false;
  // A blank or a control character can make a handler split the link or read an option.
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
  }
  for (std::size_t at = 0; at < url.size();) {
    const Utf8Char ch = decode_utf8(url, at);
    if ((ch.cp >= 0x80 && ch.cp <= 0x9F) || is_unicode_space(ch.cp)) return false;
    at += ch.len;
  }
  return !(mail && mailto_unsafe(url));
}

std::chrono::milliseconds opener_wait() { return std::chrono::milliseconds(opener_wait_ms.load()); }

void set_opener_wait(std::chrono::milliseconds wait) { opener_wait_ms.store(wait.count()); }

void open_link(std::string_view url, HandOverDone done) {
  if (!link_allowed(url)) return done(Answer::error(std::string(kRefusedLink)));
  const bool mail = url.starts_with("mailto:");
  handed_over({"xdg-open", std::string(url)},
              on_this_computer(mail ? "email app" : "web browser", "opened the link"),
              std::move(done));
}

void reveal(std::string_view path, HandOverDone done) {
  struct stat st {};
  const std::string p(path);
  // Only absolute paths: a relative one would name something below our own working folder.
  if (p.empty() || p.front() != '/' || p.find('\0') != std::string::npos ||
      ::stat(p.c_str(), &st) != 0)
    return done(Answer::error(std::string(kMissingFile)));
  show_in_file_manager(p, std::move(done));
}

void open_storage(const std::string& home, HandOverDone done) {
  std::string nothing_opened = on_this_computer("disk-usage app or file manager", "opened");
  for (const char* tool : kStorageTools)
    if (find_in_path(tool)) return handed_over({tool}, std::move(nothing_opened), std::move(done));
  handed_over({"xdg-open", home}, std::move(nothing_opened), std::move(done));
}

void open_sound_settings(HandOverDone done) {
  std::string nothing_opened = on_this_computer("sound settings app", "opened");
  for (const auto& argv : kSoundSettings)
    if (find_in_path(argv[0])) return handed_over(argv, std::move(nothing_opened), std::move(done));
  done(Answer::error(std::move(nothing_opened)));
}

std::string image_file_name(std::string_view name) {
  std::string kept;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char ch = decode_utf8(name, at);
    if (ch.valid && kept_in_name(ch.cp)) kept.append(name.substr(at, ch.len));
    at += ch.len;
  }
  if (kept.empty()) kept = "Brevolin";
  return kept + ".png";
}

Answer save_image(std::string_view base64_png, std::string_view name, const Roots& roots) {
  const std::size_t comma = base64_png.find(',');
  const std::string_view encoded =
      comma == std::string_view::npos ? base64_png : base64_png.substr(comma + 1);
  if (encoded.size() / 4 * 3 > kMaxImageBytes) return Answer::error(os_error_text(EFBIG));
  auto decoded = base64_decode(encoded);
  if (auto* error = std::get_if<Base64Error>(&decoded)) return Answer::error(error->text);

  const DownloadFolder folder = ready_download_folder(roots);
  switch (folder.problem) {
    case DownloadFolder::Problem::none: break;
    case DownloadFolder::Problem::not_a_folder:
      return Answer::error("Brevolin can't save into " + folder.path + ": it is not a folder.");
    case DownloadFolder::Problem::not_ours:
      return Answer::error("Brevolin can't save into " + folder.path +
                           ": it leads into another user's folder.");
    case DownloadFolder::Problem::os_error: return Answer::error(os_error_text(folder.error));
  }
  const std::string file = image_file_name(name);
  const std::string path = join(folder.path, file);
  if (auto failure = write_replacing(folder.dir.get(), file, std::get<std::string>(decoded)))
    return Answer::error(*failure);
  show_in_file_manager(path, [](const Answer&) {});
  return Answer::value(json::quote(path));
}

}  // namespace brevolin
