// Machine facts with their fallbacks, on the fixture machines.
#include "app/gather_machine_info.h"

#include <gtest/gtest.h>

#include "../platform/fixture_roots.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

using testing::fixture_roots;

// Each case pairs a model identifier with the family the test expects; an identifier without its
// number suffix still maps, while an empty string or an identifier of no known form falls back to
// the plain family.
TEST(ModelFamily, MacModelIdentifiers) {
  struct Case {
    const char* model;
    const char* want;
  };
  for (auto [model, want] : std::initializer_list<Case>{{"MacBookPro18,3", "MacBook Pro"},
                                                        {"Mac14,2", "Mac"},
                                                        {"iMac21,1", "iMac"},
                                                        {"Macmini9,1", "Mac mini"},
                                                        {"MacBookAir10,1", "MacBook Air"},
                                                        {"MacPro7,1", "Mac Pro"},
                                                        {"MacBookPro", "MacBook Pro"},
                                                        {"", "Mac"},
                                                        {"XPS 13 9320", "Mac"}}) {
    // Streaming the model makes a failure name the case that broke.
    EXPECT_EQ(model_family(model), want) << model;
  }
}

TEST(GatherMachineInfo, Laptop) {
  MachineInfo m = gather_machine_info(fixture_roots("laptop"));
  // Memory is expected in bytes, written as the fixture's kibibyte figure times 1024; the ull
  // suffix keeps the product out of int range.
  EXPECT_EQ(m, (MachineInfo{"Ada's XPS", "XPS 13 9320", "12th Gen Intel(R) Core(TM) i7-1260P", 4, 2,
                            2, 16069876ull * 1024, "Ubuntu 24.04", true}));
}

TEST(GatherMachineInfo, DesktopSkipsFirmwarePlaceholders) {
  MachineInfo m = gather_machine_info(fixture_roots("desktop"));
  // The model expected is the board name, so placeholder product fields in this fixture must be
  // passed over.
  EXPECT_EQ(
      m, (MachineInfo{"forge", "ROG STRIX B550-F GAMING", "AMD Ryzen 7 5800X 8-Core Processor", 4,
                      4, 0, 32787112ull * 1024, "Fedora Linux 41", false}));
}

TEST(GatherMachineInfo, VirtualMachineWithoutFirmwareTables) {
  MachineInfo m = gather_machine_info(fixture_roots("vm"));
  // Without firmware tables, the model falls back to "Computer" while chip, cores, memory and OS
  // still come from the other fixture files.
  EXPECT_EQ(m, (MachineInfo{"brevolin-vm", "Computer", "AMD EPYC", 8, 8, 0, 24682192ull * 1024,
                            "Debian GNU/Linux 12", false}));
}

TEST(GatherMachineInfo, LenovoModelFromProductVersion) {
  const testing::ScratchTree tree("lenovo_dmi");
  // The trailing newlines copy the form of kernel attribute files; the expected values have none,
  // so they must be trimmed.
  tree.put("class/dmi/id/sys_vendor", "LENOVO\n");
  tree.put("class/dmi/id/product_name", "21AH00BXGE\n");
  tree.put("class/dmi/id/product_version", "ThinkPad T14 Gen 3\n");
  // Only the sys root points at the scratch tree; every other root reads the empty fixture.
  Roots roots = fixture_roots("nowhere");
  roots.sys = tree.str();
  EXPECT_EQ(gather_machine_info(roots).model, "ThinkPad T14 Gen 3");
  // A placeholder product version makes the model fall back to the product name.
  tree.put("class/dmi/id/product_version", "Not Specified\n");
  EXPECT_EQ(gather_machine_info(roots).model, "21AH00BXGE");
}

TEST(GatherMachineInfo, FallbacksWhenNothingCanBeRead) {
  MachineInfo m = gather_machine_info(fixture_roots("nowhere"));
  // Every field at its default: one core, one performance core, zero memory and no battery.
  EXPECT_EQ(m, (MachineInfo{"This computer", "Computer", "Computer", 1, 1, 0, 0, "Linux", false}));
}

TEST(GatherMachineInfo, JsonKeysInOrder) {
  json::Writer w;
  // The last three fields, the home, the support folder and the energy flag, are written after the
  // nine machine facts.
  write_machine_info(w, MachineInfo{"n", "m", "c", 8, 8, 0, 1024, "Debian GNU/Linux 12", false,
                                    "/home/r", "/home/r/x", false});
  EXPECT_EQ(
      w.str(),
      R"({"name":"n","model":"m","chip":"c","cores":8,"performanceCores":8,"efficiencyCores":0,)"
      R"("memory":1024,"os":"Debian GNU/Linux 12","hasBattery":false,"home":"/home/r","supportDir":"/home/r/x",)"
      R"("energyPerProcess":false})");
}

}  // namespace
}  // namespace brevolin
