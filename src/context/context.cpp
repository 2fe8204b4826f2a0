/*
 * Builds the application context once: a description filled with the platform's word for the
 * computer, two window specs (the popover labelled "main", then the main window labelled
 * "window"), the policy text without script hashes, the version, the update settings and the
 * embedded asset table. window() looks a spec up by label.
 */
#include "context/context.h"

#include "context/csp.h"
#include "util/build_settings.h"
#include "util/fill.h"
#include "util/words.h"

namespace brevolin {

// A linear search that returns null for an unknown label. The pointer stays valid only while
// `windows` is left unchanged.
const WindowSpec* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

// Copies the build's string views into owned strings.
UpdateSettings update_settings() {
  const BuildSettings& build = build_settings();
  return UpdateSettings{std::string(build.update_host), std::string(build.update_endpoint),
                        std::string(build.update_public_key), build.update_allow_loopback_http};
}

AppContext build_context() {
  AppContext c;
  c.description = fill("An activity monitor that tells you what on your {} matters, and fixes it.",
                       {words::computer});
  // The popover has a fixed size of 380×640, no frame, stays on top and stays out of the taskbar.
  WindowSpec popover;
  popover.label = "main";
  popover.page = "index.html?surface=popover";
  popover.title = "Brevolin";
  popover.width = 380;
  popover.height = 640;
  popover.resizable = false;
  popover.decorations = false;
  popover.always_on_top = true;
  popover.skip_taskbar = true;
  // The main window stays resizable (the default), cannot shrink below 960×620, and draws its
  // window buttons over the page at 18, 22.
  WindowSpec main;
  main.label = "window";
  main.page = "index.html?surface=window";
  main.title = "Brevolin";
  main.width = 1240;
  main.height = 820;
  main.min_width = 960;
  main.min_height = 620;
  main.title_hidden = true;
  main.overlay_title_bar = true;
  main.buttons_x = 18;
  main.buttons_y = 22;
  // The order is popover first, then the main window.
  c.windows = {popover, main};
  // No script hashes are passed here; a host adds its own.
  c.csp = content_security_policy();
  const BuildSettings& build = build_settings();
  c.version = build.version;
  c.update = update_settings();
  c.assets = embedded_assets();
  return c;
}

}  // namespace brevolin
