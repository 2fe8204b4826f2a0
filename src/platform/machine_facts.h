// The facts about the machine that do not change while the program runs, as the system states
// them. Each reader gives none (or 0) when it cannot read its source; the fallbacks are the
// caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/roots.h"

namespace brevolin {

// The processor's marketing name, trimmed (may be empty).
std::optional<std::string> read_cpu_brand(const Roots& roots);
// Processors online; 0 when unknown.
std::uint64_t read_online_cpu_count(const Roots& roots);
// Performance and efficiency processors of a hybrid processor; none on other machines.
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_hybrid_core_counts(const Roots& roots);
// The firmware's product name, else product family, else board name, leaving out the
// placeholders vendors ship ("System Product Name", "To be filled by O.E.M."); the product
// version first on Lenovo machines, where it holds the model's name.
std::optional<std::string> read_dmi_model(const Roots& roots);
// "NAME VERSION_ID" of os-release.
std::optional<std::string> read_os_name(const Roots& roots);
// One value of os-release (NAME, LOGO …); none when missing or empty.
std::optional<std::string> read_os_release_value(const Roots& roots, std::string_view key);
// The user's pretty host name, else the kernel's host name.
std::optional<std::string> read_computer_name(const Roots& roots);
// Bytes; 0 when unknown.
std::uint64_t read_total_memory(const Roots& roots);
// Whether the OS counts the energy each process uses (every process's energy reads 0 without).
bool measures_process_energy();

}  // namespace brevolin
