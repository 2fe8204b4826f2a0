#include "platform/gl_rendering.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture_roots.h"

namespace brevolin {
namespace {

TEST(GlRendering, SoftwareWithoutARenderNodeTheUserMayOpen) {
  testing::ScratchTree tree("gl-rendering");
  Roots roots;
  roots.dev = tree.str() + "/dev";
  EXPECT_TRUE(gl_renders_in_software(roots, nullptr)) << "no /dev/dri at all";
  tree.put("dev/dri/card0", "");
  tree.put("dev/dri/by-path/pci-0000:00:02.0-render", "");
  EXPECT_TRUE(gl_renders_in_software(roots, nullptr)) << "a card node but no render node";
  tree.put("dev/dri/renderD128", "");
  ::chmod((tree.root() / "dev/dri/renderD128").c_str(), 0);
  if (::geteuid() != 0) {  // root opens anything
    EXPECT_TRUE(gl_renders_in_software(roots, nullptr)) << "a render node the user can't open";
  }
  tree.put("dev/dri/renderD129", "");
  EXPECT_FALSE(gl_renders_in_software(roots, nullptr));
}

TEST(GlRendering, MesaAskedForSoftware) {
  testing::ScratchTree tree("gl-rendering-env");
  tree.put("dev/dri/renderD128", "");
  Roots roots;
  roots.dev = tree.str() + "/dev";
  const struct {
    const char* value;
    bool software;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false},
               {"false", false}, {"1", true}, {"true", true}};
  for (const auto& c : cases)
    EXPECT_EQ(gl_renders_in_software(roots, c.value), c.software)
        << (c.value ? c.value : "(unset)");
}

}  // namespace
}  // namespace brevolin
