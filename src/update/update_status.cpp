/*
 * Keeps the update status under UPDATE_STATUS's mutex and turns it into the JSON the windows
 * receive.
 */
#include "update/update_status.h"

#include "program/app.h"
#include "program/shell.h"
#include "util/build_settings.h"
#include "util/json_writer.h"

namespace brevolin {

UpdateStatus snapshot_update_status() {
  std::lock_guard lock(UPDATE_STATUS.mutex);
  // Until the first emit, each call builds a fresh default carrying only the running version.
  if (UPDATE_STATUS.value) return *UPDATE_STATUS.value;
  UpdateStatus status;
  status.current = std::string(build_settings().version);
  return status;
}

void emit_update_status(App& app, const UpdateStatus& status) {
  {
    // The lock covers only the store, so emit_all runs without it held; another emit may store its
    // own status in between.
    std::lock_guard lock(UPDATE_STATUS.mutex);
    UPDATE_STATUS.value = status;
  }
  app.shell.emit_all("update", serialize_update_status(status));
}

std::string serialize_update_status(const UpdateStatus& status) {
  json::Writer w;
  w.begin_object();
  w.field("current", status.current);
  w.field("available", status.available);
  w.field("notes", status.notes);
  w.field("checkedAt", status.checkedAt);
  w.field("error", status.error);
  w.end_object();
  return w.take();
}

}  // namespace brevolin
