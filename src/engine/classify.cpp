/*
 * Classifies process rows by matching fixed lower-cased word lists against names and command
 * lines, and derives short labels and paths from them. classify_process tests the kinds in a fixed
 * order, and the first match wins. mcp_server_name and dev_server_label name servers, while
 * project_folder and path_file_name turn working folders into project names. next_server_process
 * is a resumable scan that combines ownership, claims, orphan status, the server markers, the
 * background-service list and age to yield each left-behind server in turn.
 */
#include "engine/classify.h"

#include <algorithm>
#include <array>

#include "platform/desktop_apps.h"
#include "util/text.h"

namespace brevolin {
namespace {

using namespace std::string_view_literals;

// A plain substring test, so a needle also matches inside longer words: "llama" matches "ollama".
bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

// The first three words of a lower-cased command line that are not options, joined by spaces:
// enough to see what runs without being misled by a later argument.
std::string head_words(std::string_view cmd_l) {
  // Example: "node --inspect /x/mcp-server.js --port 3" gives "node /x/mcp-server.js 3", because
  // option words are skipped and the walk stops at the third kept word.
  std::string out;
  int kept = 0;
  for (std::string_view w : split_unicode_space(cmd_l)) {
    if (w.starts_with('-')) continue;
    // kept++ > 0 puts a space before every kept word except the first.
    if (kept++ > 0) out.push_back(' ');
    out.append(w);
    if (kept == 3) break;
  }
  return out;
}

constexpr std::array kAgentNames = {"claude"sv, "gemini"sv, "cursor-agent"sv, "codex"sv, "aider"sv};
constexpr std::array kMcpWords = {"mcp"sv, "modelcontextprotocol"sv};
constexpr std::array kDevServerWords = {"vite"sv,        "next dev"sv, "webpack"sv,
                                        "http.server"sv, "uvicorn"sv,  "nodemon"sv};
constexpr std::array kLanguageServerWords = {"tsserver"sv, "language-server"sv, "pyright"sv};
constexpr std::array kModelRunnerWords = {"ollama"sv, "llama"sv, "lm-studio"sv};
constexpr std::array kAgentWords = {"claude"sv, "codex"sv, "gemini"sv, "aider"sv};
constexpr std::array kShellNames = {"sh"sv, "bash"sv, "zsh"sv, "fish"sv};
constexpr std::array kHelperWords = {"--type="sv, "helper"sv};

struct Label {
  std::string_view marker;
  std::string_view label;
};
constexpr std::array kDevServerLabels = {
    Label{"next dev", "next dev"}, Label{"vite", "vite"},
    Label{"nuxt", "nuxt"},         Label{"webpack", "webpack"},
    Label{"uvicorn", "uvicorn"},   Label{"http.server", "python http.server"},
    Label{"flask run", "flask"},   Label{"rails server", "rails"},
    Label{"nodemon", "nodemon"},   Label{"esbuild", "esbuild"},
    Label{"mcp", "MCP server"},
};

constexpr std::array kServerMarkers = {
    "mcp-server"sv,
    "mcp_server"sv,
    "modelcontextprotocol"sv,
    "@modelcontextprotocol"sv,
    "vite"sv,
    "next dev"sv,
    "nuxt"sv,
    "webpack"sv,
    "esbuild"sv,
    "rollup"sv,
    "http.server"sv,
    "uvicorn"sv,
    "flask run"sv,
    "rails server"sv,
    "tsserver"sv,
    "typescript-language-server"sv,
    "pyright"sv,
    "playwright"sv,
    "puppeteer"sv,
    "--headless"sv,
    "nodemon"sv,
    "ts-node-dev"sv,
    "concurrently"sv,
};

constexpr std::array kBackgroundServices = {
    "postgres"sv,      "mysqld"sv,       "mongod"sv,     "redis-server"sv, "memcached"sv,
    "elasticsearch"sv, "docker"sv,       "com.docker"sv, "colima"sv,       "qemu"sv,
    "rapportd"sv,      "controlce"sv,    "onedrive"sv,   "dropbox"sv,      "figma_agent"sv,
    "logioptions"sv,   "bluetoothd"sv,   "btleserver"sv, "spotlight"sv,    "mds"sv,
    "cloudd"sv,        "syncdefaults"sv, "nginx"sv,      "httpd"sv,        "caddy"sv,
    "ollama"sv,
};

std::string_view last_slash_component(std::string_view s) {
  const auto slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

}  // namespace

// These pin the list sizes, so adding or removing an entry needs the matching count changed here
// too.
static_assert(kServerMarkers.size() == 23);
static_assert(kBackgroundServices.size() == 26);

ProcessKind classify_process(const RawProcess& row) {
  const std::string name_l = to_lower(row.name);
  const std::string cmd_l = to_lower(row.command);
  // The lower-cased name must equal an entry exactly, so "claude" is an agent here, but "claude-x"
  // falls through to the command tests.
  if (std::find(kAgentNames.begin(), kAgentNames.end(), name_l) != kAgentNames.end())
    return ProcessKind::agent;
  // MCP is looked for only in the head words, so a later argument that merely mentions mcp does
  // not decide the kind. Because this test comes before the dev-server test, "vite mcp-server" is
  // an MCP server.
  if (contains_any(head_words(cmd_l), kMcpWords)) return ProcessKind::mcp_server;
  if (contains_any(cmd_l, kDevServerWords)) return ProcessKind::dev_server;
  if (contains_any(cmd_l, kLanguageServerWords)) return ProcessKind::language_server;
  if (contains_any(cmd_l, kModelRunnerWords)) return ProcessKind::model_runner;
  // Agent words anywhere in the command are tested only after every server kind, so "codex" in a
  // dev server's arguments still gives dev_server.
  if (contains_any(cmd_l, kAgentWords)) return ProcessKind::agent;
  // Shell names are compared with the name as given, not lower-cased.
  if (std::find(kShellNames.begin(), kShellNames.end(), row.name) != kShellNames.end())
    return ProcessKind::shell;
  if (contains_any(cmd_l, kHelperWords)) return ProcessKind::helper;
  return ProcessKind::other;
}

std::optional<std::string> mcp_server_name(std::string_view command) {
  for (std::string_view word : split_unicode_space(command)) {
    // Only the first non-option word that mentions mcp is used; when no word mentions it, the
    // result is nullopt.
    if (word.starts_with('-') || !contains_any(to_lower(word), kMcpWords)) continue;
    const std::string_view base = last_slash_component(word);
    std::string_view name = base;
    // "@scope/pkg@1.2" leaves "pkg@1.2" here; the first non-empty piece at "@" is the name.
    std::string_view rest = base;
    for (;;) {
      const auto at = rest.find('@');
      const std::string_view piece = rest.substr(0, at);
      if (!piece.empty()) {
        name = piece;
        break;
      }
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
    while (name.ends_with(".js")) name.remove_suffix(3);
    return std::string(name);
  }
  return std::nullopt;
}

std::string dev_server_label(std::string_view command) {
  const std::string cmd_l = to_lower(command);
  // Labels are tried in table order and the first marker found wins, so "next dev" beats "vite",
  // and "mcp" is reached only when no dev-server marker matches.
  for (const Label& l : kDevServerLabels)
    if (cmd_l.find(l.marker) != std::string::npos) return std::string(l.label);
  // Otherwise the label is the first word's last path component in its original case; an empty
  // command gives an empty label.
  const auto words = split_unicode_space(command);
  if (words.empty()) return {};
  return std::string(last_slash_component(words.front()));
}

bool contains_ignore_case(std::string_view text, std::string_view pattern) {
  return to_lower(text).find(to_lower(pattern)) != std::string::npos;
}

bool is_background_service(const RawProcess& row, const PlatformFacts& facts,
                           std::uint32_t user_uid) {
  // Name and command are joined with a space, so a marker can match in either part without forming
  // across the join.
  std::string text = row.name;
  text.push_back(' ');
  text.append(row.command);
  if (contains_any(to_lower(text), kBackgroundServices)) return true;
  // Failing the word list, a process the facts assign to the OS still counts as a background
  // service.
  return process_owner(row, user_uid, facts) == Owner::os;
}

std::optional<std::string> tool_app_path(SessionTool tool) {
  const char* bundle = nullptr;
  switch (tool) {
    case SessionTool::claude_code:
    case SessionTool::claude_desktop: bundle = "/Applications/Claude.app"; break;
    case SessionTool::cursor: bundle = "/Applications/Cursor.app"; break;
    case SessionTool::windsurf: bundle = "/Applications/Windsurf.app"; break;
    case SessionTool::zed: bundle = "/Applications/Zed.app"; break;
    case SessionTool::ollama: bundle = "/Applications/Ollama.app"; break;
    case SessionTool::lm_studio: bundle = "/Applications/LM Studio.app"; break;
    // A tool with no known bundle yields nullopt without any filesystem check.
    default: return std::nullopt;
  }
  if (!app_bundle_exists(bundle)) return std::nullopt;
  return std::string(bundle);
}

std::optional<std::string> path_file_name(std::string_view path) {
  // Components as a path library sees them: empty pieces and "." vanish, ".." names nothing.
  std::string_view last;
  std::size_t i = 0;
  // i runs up to size inclusive so the piece after the last slash is read; std::min caps find's
  // npos at size. Example: "/a/b/" leaves "b", and "/a/.." leaves "..", which gives nullopt.
  while (i <= path.size()) {
    const auto slash = std::min(path.find('/', i), path.size());
    const std::string_view piece = path.substr(i, slash - i);
    if (!piece.empty() && piece != ".") last = piece;
    i = slash + 1;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

namespace {

// The kernel's views and the system's own folders: a process working in one of them (a sandboxed
// browser helper sits in /proc/<pid>/fdinfo) is in no project.
constexpr std::array<std::string_view, 17> kSystemFolders = {
    "/proc", "/sys",   "/dev",   "/run",    "/boot", "/etc",     "/usr",       "/bin",    "/sbin",
    "/lib",  "/lib32", "/lib64", "/libx32", "/snap", "/var/lib", "/var/cache", "/var/run"};

bool in_system_folder(std::string_view folder) {
  return std::any_of(kSystemFolders.begin(), kSystemFolders.end(), [&](std::string_view f) {
    // Matches the folder itself or any path below it: "/usr" matches "/usr/lib" but not "/usrx".
    // Reading folder[f.size()] is in range because a prefix that is not equal is shorter.
    return folder == f || (folder.starts_with(f) && folder[f.size()] == '/');
  });
}

}  // namespace

std::optional<std::string> project_folder(const std::optional<std::string>& cwd,
                                          std::string_view home) {
  // Trailing slashes are dropped but a lone "/" is kept, so "/home/u/" compares equal to
  // "/home/u".
  const auto trimmed = [](std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return p;
  };
  if (!cwd || cwd->empty()) return std::nullopt;
  const std::string_view folder = trimmed(*cwd);
  if (folder == "/" || (!home.empty() && folder == trimmed(home))) return std::nullopt;
  // A home folder may itself lie in one of them (a service account's under /var/lib).
  const std::string_view h = trimmed(home);
  // The h.size() > 1 test keeps a home of "/" from putting every path in home. Example: with home
  // "/var/lib/svc", "/var/lib/svc/app" is in home and is returned despite /var/lib.
  const bool in_home = h.size() > 1 && folder.starts_with(h) && folder[h.size()] == '/';
  if (!in_home && in_system_folder(folder)) return std::nullopt;
  // The cwd is returned as given, trailing slashes included.
  return cwd;
}

std::optional<std::string> app_bundle_path(std::string_view path) {
  const auto at = path.find(".app/");
  // The first ".app/" found marks the outermost bundle; at + 4 keeps ".app" without its slash.
  if (at != std::string_view::npos) return std::string(path.substr(0, at + 4));
  if (path.ends_with(".app")) return std::string(path);
  return std::nullopt;
}

bool has_server_marker(std::string_view lower_command) {
  return contains_any(lower_command, kServerMarkers);
}

std::optional<RawProcess> next_server_process(ServerProcessScan& scan) {
  static const OrphanParents kOnlyInit{{1}};
  static const PlatformFacts kNoFacts = no_platform_facts();
  // With no parents given, only pid 1 counts as an orphaning parent; with no facts given, the
  // default facts apply.
  const OrphanParents& parents = scan.parents ? *scan.parents : kOnlyInit;
  const PlatformFacts& facts = scan.facts ? *scan.facts : kNoFacts;
  while (scan.next < scan.rows.size()) {
    // next moves past every row examined, the returned one included, so the next call resumes
    // after it; once the rows run out, each call gives nullopt.
    const RawProcess& row = scan.rows[scan.next++];
    // A row is returned only if it passes every test in turn: it is the user's by the owner rule,
    // it is unclaimed, it is orphaned, it carries a server marker, and it is not a background
    // service.
    if (process_owner(row, scan.own_uid, facts) != Owner::user) continue;
    if (std::find(scan.claimed.begin(), scan.claimed.end(), row.pid) != scan.claimed.end())
      continue;
    if (!is_orphaned(row, parents)) continue;
    const std::string cmd_l = to_lower(row.command);
    if (!contains_any(cmd_l, kServerMarkers)) continue;
    if (is_background_service(row, facts, scan.own_uid)) continue;
    // Compare before subtracting: a start time ahead of the clock is age 0, not a huge age.
    const std::uint64_t age = scan.now_s > row.start_time ? scan.now_s - row.start_time : 0;
    // Only ages above 300 count: at now 1000, a start of 700 gives 300 and is skipped, while a
    // start of 699 gives 301 and is returned.
    if (age <= 300) continue;
    return row;
  }
  return std::nullopt;
}

}  // namespace brevolin
