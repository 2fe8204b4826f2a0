/*
 * Fills a MachineInfo from probes under the given roots, substituting fixed words wherever a probe
 * finds nothing. model_family turns a model identifier into a family name used for the model
 * field.
 */
#include "app/gather_machine_info.h"

#include "platform/machine_facts.h"
#include "platform/machine_probes.h"
#include "util/words.h"

namespace brevolin {

// Trailing digits and commas are trimmed, so "MacBookPro18,3" becomes "MacBookPro" and then
// "MacBook Pro". Unmatched identifiers give "Mac".
std::string model_family(std::string_view hw_model) {
  while (!hw_model.empty() &&
         ((hw_model.back() >= '0' && hw_model.back() <= '9') || hw_model.back() == ',')) {
    hw_model.remove_suffix(1);
  }
  if (hw_model == "Macmini") return "Mac mini";
  if (hw_model == "MacBookPro") return "MacBook Pro";
  if (hw_model == "MacBookAir") return "MacBook Air";
  if (hw_model == "iMac") return "iMac";
  if (hw_model == "MacPro") return "Mac Pro";
  return "Mac";
}

MachineInfo gather_machine_info(const Roots& roots) {
  MachineInfo m;
  m.chip = read_cpu_brand(roots).value_or(std::string(words::computer_capital));
  m.cores = read_online_cpu_count(roots);
  // A zero core count is treated as one.
  if (m.cores == 0) m.cores = 1;
  if (auto hybrid = read_hybrid_core_counts(roots)) {
    m.performanceCores = hybrid->first;
    m.efficiencyCores = hybrid->second;
  } else {
    // Without a hybrid split, every core counts as a performance core.
    m.performanceCores = m.cores;
    m.efficiencyCores = 0;
  }
  // A Mac running Linux names its model identifier here; other machines their own product.
  if (auto dmi = read_dmi_model(roots)) {
    std::string family = model_family(*dmi);
    // An unmatched identifier yields "Mac", so the raw DMI string is kept as the model name
    // instead.
    m.model = family != "Mac" ? family : *dmi;
  } else {
    m.model = words::computer_capital;
  }
  m.os = read_os_name(roots).value_or(std::string(words::os_fallback));
  m.name = read_computer_name(roots).value_or("");
  // An empty computer name falls back to the same word as a missing one.
  if (m.name.empty()) m.name = words::this_computer;
  m.memory = read_total_memory(roots);
  m.hasBattery = read_battery(roots).has_value();
  m.energyPerProcess = measures_process_energy();
  return m;
}

}  // namespace brevolin
