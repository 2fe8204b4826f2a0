/*
 * Writes and reads bridge.json: bridge_json sets out port, token and pid, and parse_bridge_json
 * takes them back only when all three are present with their types.
 */
#include "shell/hosts/web/bridge_file.h"

#include <nlohmann/json.hpp>

#include "util/files.h"
#include "util/json_writer.h"

namespace brevolin {

std::string bridge_path(const std::string& runtime_dir) { return runtime_dir + "/bridge.json"; }

std::string bridge_json(const BridgeInfo& info) {
  json::Writer w;
  w.begin_object();
  w.field("port", info.port);
  w.field("token", info.token);
  w.field("pid", info.pid);
  w.end_object();
  return w.take();
}

std::optional<BridgeInfo> parse_bridge_json(std::string_view text) {
  // Parsing without exceptions gives a discarded value on malformed text, which the object test
  // turns into none.
  auto v = nlohmann::json::parse(text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  auto port = v.find("port");
  auto token = v.find("token");
  auto pid = v.find("pid");
  // Negative or fractional numbers fail the unsigned test, so a port or pid of -1 is refused.
  if (port == v.end() || !port->is_number_unsigned() || token == v.end() || !token->is_string() ||
      pid == v.end() || !pid->is_number_unsigned())
    return std::nullopt;
  BridgeInfo info;
  info.port = port->get<int>();
  info.token = token->get<std::string>();
  info.pid = pid->get<int>();
  return info;
}

std::optional<BridgeInfo> read_bridge_file(const std::string& runtime_dir) {
  auto text = read_file(bridge_path(runtime_dir), 4096);
  if (!text) return std::nullopt;
  return parse_bridge_json(*text);
}

}  // namespace brevolin
