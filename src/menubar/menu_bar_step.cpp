/*
 * Binds each StatusBarOps callback to the app's shell, then passes them with the frame and config
 * to the readouts' update_menu_bar. That function decides what to draw; these callbacks only carry
 * it out.
 */
#include "menubar/menu_bar_step.h"

#include "menubar/readout_icons.h"
#include "program/app.h"
#include "program/shell.h"

namespace brevolin {

StatusBarOps status_bar_ops(App& app) {
  Shell& shell = app.shell;
  StatusBarOps ops;
  // Each callback holds the shell or app by reference, so the returned ops must not be used after
  // the App is gone.
  ops.exists = [&shell](const std::string& id) { return shell.has_status_item(id); };
  ops.set_title = [&shell](const std::string& id, const std::optional<std::string>& t) {
    shell.set_status_title(id, t);
  };
  ops.set_tooltip = [&shell](const std::string& id, const std::optional<std::string>& t) {
    shell.set_status_tooltip(id, t);
  };
  ops.set_label_guide = [&shell](const std::string& id, const std::string& guide) {
    shell.set_status_label_guide(id, guide);
  };
  ops.set_template_image = [&shell](const std::string& id, const GraphImage& rgba) {
    // Every template image is sent at the fixed GRAPH_WIDTH by GRAPH_HEIGHT size.
    shell.set_status_image(id, rgba, GRAPH_WIDTH, GRAPH_HEIGHT, true);
  };
  ops.labels_drawn = [&shell] { return shell.status_labels_drawn(); };
  ops.set_face = [&shell](const std::string& id, const ReadoutFace& face) {
    shell.set_status_face(id, face);
  };
  ops.post_rebuild = [&app](std::vector<std::string> ids, bool separate) {
    // The removal of stale icons is posted to the main thread instead of running in the caller.
    // The ids are moved into the task so they stay alive until it runs.
    app.shell.post_to_main(
        [&app, ids = std::move(ids), separate] { remove_stale_readout_icons(app, ids, separate); });
  };
  return ops;
}

void update_menu_bar(App& app, ReadoutState& state, const Frame& frame, const Config& config) {
  update_menu_bar(state, frame, config, status_bar_ops(app));
}

}  // namespace brevolin
