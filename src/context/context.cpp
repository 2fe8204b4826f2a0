#include "context/context.h"

#include "context/csp.h"

#ifndef BREVOLIN_UPDATE_HOST
#define BREVOLIN_UPDATE_HOST "brevolin.app"
#endif
#ifndef BREVOLIN_UPDATE_PUBKEY
#define BREVOLIN_UPDATE_PUBKEY ""
#endif

namespace brevolin {

const WindowSpec* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppContext build_context() {
  AppContext c;
  c.description = "An activity monitor that tells you what on your Mac matters, and fixes it.";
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
  c.windows = {popover, main};
  c.csp = content_security_policy();
  c.update.endpoint = "https://" BREVOLIN_UPDATE_HOST "/updates/latest.json";
  c.update.public_key = BREVOLIN_UPDATE_PUBKEY;
  c.assets = embedded_assets();
  return c;
}

}  // namespace brevolin
