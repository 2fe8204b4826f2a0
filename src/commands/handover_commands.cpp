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
  // These wait a bounded time for the opener's answer, holding no thread while they wait.
  table.deferred("open_link", [](CommandContext&, const ArgReader& args, AnswerDone done) {
    open_link(args.text("url"), std::move(done));
  });
  table.deferred("reveal", [](CommandContext&, const ArgReader& args, AnswerDone done) {
    reveal(args.text("path"), std::move(done));
  });
  table.blocking("save_image", [](CommandContext&, const ArgReader& args) {
    const std::string base64_png = args.text("base64Png");
    const std::string name = args.text("name");
    Roots roots = Roots::system();
    roots.home = home_folder();
    return save_image(base64_png, name, roots);
  });
  table.deferred("open_storage", [](CommandContext&, const ArgReader&, AnswerDone done) {
    open_storage(home_folder(), std::move(done));
  });
}
