// pci.ids (Debian's pci.ids package): the names of PCI vendors and devices. A vendor line starts
// with four hex digits, its devices follow indented by one tab, subsystems by two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

// The device's name under its vendor; none when the list does not name it.
std::optional<std::string> parse_pci_device_name(std::string_view ids, std::uint16_t vendor,
                                                 std::uint16_t device);

// The same from <share>/misc/pci.ids (or <share>/hwdata/pci.ids).
std::optional<std::string> read_pci_device_name(const Roots& roots, std::uint16_t vendor,
                                                std::uint16_t device);

}  // namespace brevolin
