#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/hosts/web/instance.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

using testing::TempDir;

// Only a lock another start holds means that a copy runs; a lock file that cannot be opened says
// why instead, for then none is known to run and a second start would wait on nothing.
TEST(InstanceLock, HeldOnlyWhileAnotherHoldsItAndAnUnopenableFileIsAnError) {
  TempDir dir;
  std::string error;
  auto first = acquire_instance_lock(dir.path, &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(acquire_instance_lock(dir.path, &error));
  EXPECT_EQ(error, "") << "held by the first";
  first.reset();
  EXPECT_TRUE(acquire_instance_lock(dir.path, &error));

  TempDir unopenable;
  std::filesystem::create_directory(unopenable.file("instance.lock"));
  EXPECT_FALSE(acquire_instance_lock(unopenable.path, &error));
  EXPECT_NE(error.find(unopenable.file("instance.lock") + ": "), std::string::npos) << error;
}

}  // namespace
}  // namespace brevolin
