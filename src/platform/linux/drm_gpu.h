// /sys/class/drm: graphics cards that report how busy they are (amdgpu's gpu_busy_percent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine_probes.h"
#include "platform/roots.h"

namespace brevolin {

struct DrmCard {
  std::string name;  // product_name, else its pci.ids name, else the driver's name, else "GPU"
  double busy_percent = 0;
  std::uint64_t memory_used = 0;  // VRAM in use, else GTT in use, else 0
};

// Every card[0-9]+ (not its connectors, "card0-DP-1") with a readable gpu_busy_percent, in
// card order. Intel (i915/xe), NVIDIA's own driver and most virtual cards report none.
std::vector<DrmCard> read_drm_cards(const Roots& roots, PciNames* names = nullptr);

}  // namespace brevolin
