// The page's hand-overs to the desktop: app icons, links, files and the share image.
#include "commands/app_icon.h"
#include "commands/command_table.h"
#include "commands/links.h"
#include "program/app.h"
#include "util/json_writer.h"

BREVOLIN_COMMANDS(handover) {
  using namespace brevolin;
  table.main("app_icon", [](CommandContext&, const ArgReader& args) {
    const std::string path = args.text("path");
    const std::optional<std::string> url = app_icon(ICON_CACHE, path, draw_desktop_icon);
    return url ? Answer::value(json::quote(*url)) : Answer::null();
  });
  // These wait a bounded time for the opener's answer, so they keep off the main thread.
  table.blocking("open_link", [](CommandContext&, const ArgReader& args) {
    return open_link(args.text("url"));
  });
  table.blocking("reveal",
                 [](CommandContext&, const ArgReader& args) { return reveal(args.text("path")); });
  table.blocking("save_image", [](CommandContext&, const ArgReader& args) {
    const std::string base64_png = args.text("base64Png");
    const std::string name = args.text("name");
    Roots roots = Roots::system();
    roots.home = home_folder();
    return save_image(base64_png, name, roots);
  });
  table.blocking("open_storage",
                 [](CommandContext&, const ArgReader&) { return open_storage(home_folder()); });
}
