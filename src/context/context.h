// The application context: the fixed description of the application that a shell host needs
// before it starts. Built once at start-up and only read afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.h"
#include "util/build_settings.h"

namespace brevolin {

struct WindowSpec {
  std::string_view label;
  std::string_view page;  // "index.html?surface=…"
  std::string_view title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;  // 0: no minimum
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool transparent = true;
  bool title_hidden = false;
  bool overlay_title_bar = false;
  int buttons_x = 0, buttons_y = 0;  // window buttons over the page (0: standard place)
};

struct UpdateSettings {
  std::string host;        // the product web site, named in the update texts
  std::string endpoint;    // https://…/updates/latest.json
  std::string public_key;  // minisign public key (its Base64 line); empty when the build set none
  bool allow_loopback_http = false;
};

// The update settings this build was configured with.
UpdateSettings update_settings();

struct AppContext {
  std::string_view product_name = "Brevolin";
  std::string_view executable = "brevolin";
  std::string_view version = build_settings().version;  // the CMake project version
  std::string_view identifier = "app.brevolin.desktop";
  std::string_view description;
  std::vector<WindowSpec> windows;  // popover `main`, then main window `window`
  std::string csp;                  // the policy text before a host adds its script hashes
  UpdateSettings update;
  std::span<const Asset> assets;

  const WindowSpec* window(std::string_view label) const;
};

AppContext build_context();

}  // namespace brevolin
