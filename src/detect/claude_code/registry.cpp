/*
 * Reads the per-session JSON files in the sessions folder under the home directory into
 * SessionFile records. read_session_registry lists the folder, reads each .json file up to
 * kRegistryFileCap, checks its UTF-8, then hands the text to parse_session_file. Each file is
 * either kept, turned into a warning or dropped silently, and the warnings are collected in the
 * returned registry next to the parsed files. A folder that cannot be listed gives an empty
 * registry with no warning.
 */
#include "detect/claude_code/registry.h"

#include <nlohmann/json.hpp>

#include "platform/dir_listing.h"
#include "platform/regular_file.h"
#include "util/files.h"
#include "util/text.h"

namespace brevolin {

namespace {

std::optional<std::string> optional_string(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  // A key whose value is not a string counts as absent, the same as a missing key.
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

SessionFileParse parse_session_file(std::string_view text, SessionFile& out) {
  // Parsing without exceptions: malformed text yields a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return SessionFileParse::not_json;
  if (!doc.is_object()) return SessionFileParse::wrong_shape;
  auto pid = doc.find("pid");
  auto id = doc.find("sessionId");
  // A pid beyond 32 bits is no process id: the file is as wrong as one without a pid.
  if (pid == doc.end() || !pid->is_number_unsigned() || pid->get<std::uint64_t>() > UINT32_MAX)
    return SessionFileParse::wrong_shape;
  if (id == doc.end() || !id->is_string()) return SessionFileParse::wrong_shape;
  // out is reset only after the required pid and sessionId have been checked, so a wrong-shape
  // file leaves the caller's record untouched.
  out = SessionFile{};
  out.pid = static_cast<std::uint32_t>(pid->get<std::uint64_t>());
  out.sessionId = id->get<std::string>();
  out.cwd = optional_string(doc, "cwd");
  out.name = optional_string(doc, "name");
  out.entrypoint = optional_string(doc, "entrypoint");
  // startedAt is kept only as a non-negative integer; a negative or fractional value leaves it
  // absent without rejecting the file.
  if (auto started = doc.find("startedAt"); started != doc.end() && started->is_number_unsigned())
    out.startedAt = started->get<std::uint64_t>();
  return SessionFileParse::ok;
}

SessionRegistry read_session_registry(const std::string& home) {
  SessionRegistry registry;
  const std::string folder = join_path(home, ".claude/sessions");
  auto entries = list_dir(folder);
  if (!entries) return registry;
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir || file_extension(entry.name) != "json") continue;
    const std::string path = join_path(folder, entry.name);
    FileRead file = read_regular_file(path, kRegistryFileCap);
    // Invalid UTF-8 gets its own warning, and the file is never handed to the JSON parser.
    if (file.ok && !is_valid_utf8(file.bytes)) {
      registry.warnings.push_back("claude-code: could not read " + path +
                                  ": stream did not contain valid UTF-8");
      continue;
    }
    if (!file.ok) {
      registry.warnings.push_back("claude-code: could not read " + path + ": " +
                                  os_error_text(file.error));
      continue;
    }
    SessionFile parsed;
    switch (parse_session_file(file.bytes, parsed)) {
      case SessionFileParse::ok: registry.files.push_back(std::move(parsed)); break;
      case SessionFileParse::not_json:
        registry.warnings.push_back("claude-code: " + path +
                                    " is not valid JSON; the registry format may have changed");
        break;
      case SessionFileParse::wrong_shape: break;
    }
  }
  return registry;
}

}  // namespace brevolin
