/*
 * Lists the graphics cards under /sys/class/drm that report a busy percentage, and picks the
 * busiest of them as the machine's GPU reading. read_drm_cards walks the card entries and reads
 * load and memory only from cards that are not runtime-suspended. It names each card from its
 * product_name, then its pci.ids entry (cached in PciNames when one is passed), then its driver
 * link. read_gpu reduces that list to one GpuStats.
 */
#include "platform/linux/drm_gpu.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "platform/linux/pci_ids.h"
#include "platform/linux/sysfs_file.h"
#include "platform/machine_probes.h"

namespace brevolin {

using namespace linux_fs;

namespace {

// Accepts "card" followed by one or more digits only: "card0" and "card12" pass, while "card"
// fails the size check and connector entries such as "card0-DP-1" fail at the first non-digit.
bool is_card(const std::string& n) {
  if (n.size() <= 4 || n.compare(0, 4, "card") != 0) return false;
  for (std::size_t i = 4; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
  }
  return true;
}

// The driver is the last component of the device's driver link target, so
// "../../bus/pci/drivers/amdgpu" gives "amdgpu"; an unreadable link, or one that fills the whole
// buffer, gives an empty name.
std::string driver_name(const std::string& device) {
  char buf[4096];
  ssize_t n = ::readlink((device + "/driver").c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  std::string target(buf, static_cast<std::size_t>(n));
  auto slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::optional<std::uint16_t> pci_id(const std::string& path) {
  const auto text = read_value(path);  // "0x1002"
  // Only "0x" followed by exactly four characters is taken, so the value fits 16 bits, and
  // from_chars must consume all four as hex digits.
  if (!text || text->size() != 6 || text->compare(0, 2, "0x") != 0) return std::nullopt;
  std::uint16_t v = 0;
  const auto [end, ec] = std::from_chars(text->data() + 2, text->data() + 6, v, 16);
  if (ec != std::errc{} || end != text->data() + 6) return std::nullopt;
  return v;
}

// The card's name in pci.ids, looked up once per vendor and device.
std::optional<std::string> pci_name(const Roots& roots, const std::string& device,
                                    PciNames* names) {
  const auto vendor = pci_id(device + "/vendor");
  const auto id = pci_id(device + "/device");
  if (!vendor || !id) return std::nullopt;
  // Without a cache, each call looks the pair up in pci.ids again.
  if (!names) return read_pci_device_name(roots, *vendor, *id);
  // try_emplace adds an empty entry the first time a vendor and device pair is seen, and the
  // lookup's result is stored whether or not a name was found, so a missing name is not searched
  // for twice.
  auto [it, inserted] = names->by_id.try_emplace({*vendor, *id});
  if (inserted) it->second = read_pci_device_name(roots, *vendor, *id);
  return it->second;
}

}  // namespace

std::vector<DrmCard> read_drm_cards(const Roots& roots, PciNames* names) {
  std::vector<DrmCard> cards;
  const std::string base = roots.sys + "/class/drm/";
  for (const auto& entry : list_dir(base)) {
    if (!is_card(entry)) continue;
    const std::string device = base + entry + "/device";
    DrmCard c;
    // Reading the load of a powered-down graphics card wakes it up (and keeps a laptop's
    // discrete GPU from ever sleeping): a suspended card is an idle one.
    if (read_value(device + "/power/runtime_status") == "suspended") {
      // A suspended card is kept, with zero load and memory, only if it has the busy file at all;
      // exists is used instead of reading it so that the card stays asleep.
      if (!exists(device + "/gpu_busy_percent")) continue;
    } else {
      auto busy = read_i64(device + "/gpu_busy_percent");
      if (!busy) continue;
      c.busy_percent = static_cast<double>(*busy);
      auto vram = read_i64(device + "/mem_info_vram_used");
      // GTT use stands in when there is no VRAM counter; a missing, zero or negative value gives
      // 0.
      if (!vram) vram = read_i64(device + "/mem_info_gtt_used");
      c.memory_used = vram && *vram > 0 ? static_cast<std::uint64_t>(*vram) : 0;
    }
    auto product = read_value(device + "/product_name");
    if (product && !product->empty()) {
      c.name = *product;
    } else if (auto listed = pci_name(roots, device, names)) {
      c.name = std::move(*listed);
    } else {
      c.name = driver_name(device);
      if (c.name.empty()) c.name = "GPU";
    }
    cards.push_back(std::move(c));
  }
  return cards;
}

std::optional<GpuStats> read_gpu(const Roots& roots, PciNames* names) {
  std::optional<GpuStats> best;
  for (auto& card : read_drm_cards(roots, names)) {
    // Reports outside 0–100 are clamped before they are compared.
    float use = static_cast<float>(std::clamp(card.busy_percent, 0.0, 100.0));
    // A later card wins only when strictly busier, so ties keep the first.
    if (best && !(use > best->utilization)) continue;
    best = GpuStats{card.name, use, card.memory_used};
  }
  return best;
}

}  // namespace brevolin
