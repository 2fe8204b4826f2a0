// bridge.json: how scripts, tests and a second launch reach the running web host.
// {"port":N,"token":"…","pid":P} in the runtime directory, 0600, removed at exit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

struct BridgeInfo {
  int port = 0;
  std::string token;
  int pid = 0;
};

std::string bridge_path(const std::string& runtime_dir);
std::string bridge_json(const BridgeInfo& info);
std::optional<BridgeInfo> parse_bridge_json(std::string_view text);
std::optional<BridgeInfo> read_bridge_file(const std::string& runtime_dir);

}  // namespace brevolin
