/*
 * Gathers descriptive facts about the machine from procfs, sysfs and files under /etc: the CPU
 * brand, the online and hybrid core counts, a model name from DMI, the OS name, the computer name
 * and the total memory. Every path is built from roots.proc, roots.sys or roots.etc, so the whole
 * tree can be redirected by changing the roots. Each reader answers none or 0 when its file is
 * missing or unreadable, so callers get partial facts rather than an error.
 */
#include "platform/machine_facts.h"

#include <array>
#include <string_view>

#include "platform/linux/cpuinfo.h"
#include "platform/linux/cpulist.h"
#include "platform/linux/env_file.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/sysfs_file.h"
#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

namespace {

// Exact, case-sensitive matches against filler strings left in DMI fields, which is why both
// capitalisations are listed. The empty string is one of them, so a blank field is skipped too.
// Callers trim first, so " None \n" matches after trimming.
bool is_placeholder(std::string_view v) {
  static constexpr std::array<std::string_view, 8> placeholders{"",
                                                                "System Product Name",
                                                                "System product name",
                                                                "To be filled by O.E.M.",
                                                                "To Be Filled By O.E.M.",
                                                                "Default string",
                                                                "Not Specified",
                                                                "None"};
  for (auto p : placeholders) {
    if (v == p) return true;
  }
  return false;
}

// None when the file cannot be read; otherwise whatever parse_cpulist_count makes of its text.
std::optional<std::uint64_t> read_cpulist(const std::string& path) {
  auto text = read_small_file(path, 64 * 1024);
  if (!text) return std::nullopt;
  return parse_cpulist_count(*text);
}

}  // namespace

std::optional<std::string> read_cpu_brand(const Roots& roots) {
  auto text = read_small_file(roots.proc + "/cpuinfo");
  if (!text) return std::nullopt;
  return parse_cpuinfo_model_name(*text);
}

std::uint64_t read_online_cpu_count(const Roots& roots) {
  // 0 stands for unknown, both for a missing file and for text that does not parse.
  return read_cpulist(roots.sys + "/devices/system/cpu/online").value_or(0);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> read_hybrid_core_counts(const Roots& roots) {
  auto p = read_cpulist(roots.sys + "/devices/cpu_core/cpus");
  auto e = read_cpulist(roots.sys + "/devices/cpu_atom/cpus");
  // Both lists must be readable and the performance list must count at least one CPU. An
  // efficiency count of 0 is kept, so p=8 and e=0 gives (8, 0). A machine without the cpu_atom
  // file gives none.
  if (!p || !e || *p == 0) return std::nullopt;
  return std::make_pair(*p, *e);
}

std::optional<std::string> read_dmi_model(const Roots& roots) {
  const std::string dmi = roots.sys + "/class/dmi/id/";
  // Lenovo puts the machine-type code ("21AH00BXGE") in product_name and the model people
  // know ("ThinkPad T14 Gen 3") in product_version.
  if (read_value(dmi + "sys_vendor") == "LENOVO") {
    // A missing version, or a placeholder one, falls through to the generic order below.
    if (auto v = read_value(dmi + "product_version")) {
      std::string text(trim_ascii_space(*v));
      if (!is_placeholder(text)) return text;
    }
  }
  // Preference order: the first value that is readable and not a placeholder after trimming wins.
  // If all three fail, the answer is none.
  for (const char* file : {"product_name", "product_family", "board_name"}) {
    auto v = read_value(dmi + file);
    if (!v) continue;
    std::string text(trim_ascii_space(*v));
    if (!is_placeholder(text)) return text;
  }
  return std::nullopt;
}

std::optional<std::string> read_os_release_value(const Roots& roots, std::string_view key) {
  auto text = read_small_file(roots.etc + "/os-release", 64 * 1024);
  if (!text) return std::nullopt;
  auto value = env_file_value(*text, key);
  // An empty value is treated like a missing key, so callers never receive an empty string.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> read_os_name(const Roots& roots) {
  auto name = read_os_release_value(roots, "NAME");
  if (!name) return std::nullopt;
  auto version = read_os_release_value(roots, "VERSION_ID");
  // With NAME=Example and VERSION_ID=12 the result is "Example 12". Without VERSION_ID it is the
  // name alone. The file is read once per key.
  return version ? *name + " " + *version : *name;
}

std::optional<std::string> read_computer_name(const Roots& roots) {
  if (auto text = read_small_file(roots.etc + "/machine-info", 64 * 1024)) {
    auto pretty = env_file_value(*text, "PRETTY_HOSTNAME");
    // The pretty name is only used when it is non-blank after trimming. Otherwise, or when
    // machine-info is unreadable, the kernel hostname is used.
    if (pretty && !trim_ascii_space(*pretty).empty()) return std::string(trim_ascii_space(*pretty));
  }
  auto host = read_value(roots.proc + "/sys/kernel/hostname");
  if (!host) return std::nullopt;
  return std::string(trim_ascii_space(*host));
}

std::uint64_t read_total_memory(const Roots& roots) {
  auto m = read_meminfo(roots);
  // 0 both when meminfo is unreadable and when it has no MemTotal line. The value is in bytes,
  // since parse_meminfo converts kB.
  return m ? m->mem_total.value_or(0) : 0;
}

// The kernel's energy counters (RAPL, battery) cover a package or the machine, never a process.
bool measures_process_energy() { return false; }

}  // namespace brevolin
