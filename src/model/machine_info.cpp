/*
 * Writes MachineInfo as one JSON object whose keys match the member names, in declaration order.
 */
#include "model/machine_info.h"

#include "util/json_writer.h"

namespace brevolin {

// Every member is written on each call, zeros and empty strings included, so the object always
// carries all twelve keys.
void write_machine_info(json::Writer& w, const MachineInfo& v) {
  w.begin_object();
  w.field("name", v.name);
  w.field("model", v.model);
  w.field("chip", v.chip);
  w.field("cores", v.cores);
  w.field("performanceCores", v.performanceCores);
  w.field("efficiencyCores", v.efficiencyCores);
  w.field("memory", v.memory);
  w.field("os", v.os);
  w.field("hasBattery", v.hasBattery);
  w.field("home", v.home);
  w.field("supportDir", v.supportDir);
  w.field("energyPerProcess", v.energyPerProcess);
  w.end_object();
}

}  // namespace brevolin
