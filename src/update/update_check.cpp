/*
 * Runs update checks and installs on top of the updater and publishes their results as the
 * process-wide update status. Each operation starts from snapshot_update_status, changes some
 * fields and hands the result to emit_update_status, so fields it leaves alone keep their last
 * published values. The parameterless forms read the build's settings and pass them to the
 * explicit forms.
 */
#include "update/update_check.h"

#include "platform/autostart_entry.h"
#include "program/app.h"
#include "program/shell.h"
#include "program/windows.h"
#include "store/config_file.h"
#include "update/updater.h"
#include "util/build_settings.h"
#include "util/files.h"
#include "util/local_time.h"
#include "util/text.h"

namespace brevolin {
namespace {

using CheckOutcome = std::variant<std::optional<ReleaseManifest>, UpdateFailure>;

// A failure to build the updater stands for the whole check, and no network request is made.
CheckOutcome build_and_check(const UpdateSettings& settings) {
  auto updater = build_updater(settings, build_settings().version);
  if (auto* f = std::get_if<UpdateFailure>(&updater)) return *f;
  return check_release(std::get<Updater>(updater));
}

// Keeps the published available, notes and checkedAt and sets only the error. It returns that same
// text for the caller to show.
std::string fail_and_publish(App& app, const UpdateSettings& settings,
                             const UpdateFailure& failure) {
  UpdateStatus status = snapshot_update_status();
  status.error = update_error_text(failure, settings.host);
  emit_update_status(app, status);
  return *status.error;
}

}  // namespace

// Builds an updater only to learn whether one can be built; nothing is fetched.
std::optional<std::string> updates_unavailable(const UpdateSettings& settings) {
  auto updater = build_updater(settings, build_settings().version);
  if (auto* f = std::get_if<UpdateFailure>(&updater)) return update_error_text(*f, settings.host);
  return std::nullopt;
}

std::optional<std::string> updates_unavailable() { return updates_unavailable(update_settings()); }

UpdateStatus check_for_update(App& app, const UpdateSettings& settings) {
  CheckOutcome outcome = build_and_check(settings);
  UpdateStatus status = snapshot_update_status();
  if (auto* f = std::get_if<UpdateFailure>(&outcome)) {
    status.error = update_error_text(*f, settings.host);
    emit_update_status(app, status);
    return status;
  }
  const auto& found = std::get<std::optional<ReleaseManifest>>(outcome);
  // A notice goes out only for a version that differs from the one already published. A later
  // check that finds the same version stays quiet until another version appears.
  if (found && found->version != status.available) {
    // Read fresh: the sampler's copy may lag behind a change just saved.
    if (load_config(support_dir()).notifications)
      app.shell.notify(
          "Brevolin " + found->version + " is ready",
          "Open Brevolin to install it. See what's new at " + settings.host + "/changelog.");
  }
  // Notes that are missing or consist only of Unicode space are published as none.
  status.available = found ? std::optional<std::string>(found->version) : std::nullopt;
  status.notes = found && found->notes && !trim_unicode_space(*found->notes).empty() ? found->notes
                                                                                     : std::nullopt;
  // A successful check clears any earlier error and stamps the time, whether or not a newer
  // version was found.
  status.checkedAt = wall_clock_ms();
  status.error = std::nullopt;
  emit_update_status(app, status);
  return status;
}

UpdateStatus check_for_update(App& app) { return check_for_update(app, update_settings()); }

std::optional<std::string> install_update(App& app, const UpdateSettings& settings,
                                          const std::string& prefix, bool installed) {
  // Builds and checks again instead of trusting the published status, so the install uses the
  // manifest's current url and signature.
  auto built = build_updater(settings, build_settings().version);
  if (auto* f = std::get_if<UpdateFailure>(&built)) return fail_and_publish(app, settings, *f);
  const Updater& updater = std::get<Updater>(built);
  CheckOutcome outcome = check_release(updater);
  if (auto* f = std::get_if<UpdateFailure>(&outcome)) return fail_and_publish(app, settings, *f);
  const auto& found = std::get<std::optional<ReleaseManifest>>(outcome);
  // With nothing newer, available is cleared and checkedAt updated while the error is left as it
  // was. The message goes only to the caller.
  if (!found) {
    UpdateStatus status = snapshot_update_status();
    status.available = std::nullopt;
    status.checkedAt = wall_clock_ms();
    emit_update_status(app, status);
    return "Brevolin is already up to date.";
  }
  // The check runs before this refusal, so a development build with no newer release is told it is
  // up to date rather than refused.
  if (!installed)
    return fail_and_publish(app, settings,
                            {UpdateFailure::Kind::other,
                             "Updates work in the installed app, not a development build."});
  if (auto f = download_and_install(updater, *found, prefix))
    return fail_and_publish(app, settings, *f);
  // History is flushed only after the new files are in place, and before the restart is requested.
  flush_history(app);
  app.shell.request_restart();
  return std::nullopt;
}

// `installed` is whether current_app_bundle finds a bundle for the running program.
std::optional<std::string> install_update(App& app) {
  return install_update(app, update_settings(), std::string(build_settings().install_prefix),
                        current_app_bundle().has_value());
}

}  // namespace brevolin
