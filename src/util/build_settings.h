// What a build of the program is configured with: its version, the prefix it installs into and
// the update settings. Each executable links one definition, so a test build can carry its own
// key and server without the shipped program ever trusting them.
#pragma once

#include <string_view>

namespace brevolin {

struct BuildSettings {
  std::string_view version;            // the application's version
  std::string_view install_prefix;     // "installed" means running from below it
  std::string_view update_host;        // the product web site, named in the update texts
  std::string_view update_endpoint;    // the release manifest's URL
  std::string_view update_public_key;  // minisign public key (its Base64 line); empty: updates off
  bool update_allow_loopback_http = false;  // tests only: plain http to 127.0.0.1
};

const BuildSettings& build_settings();

}  // namespace brevolin
