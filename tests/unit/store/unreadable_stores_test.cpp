#include <gtest/gtest.h>

#include <filesystem>

#include "store/unreadable_stores.h"
#include "support/temp_dir.h"
#include "util/files.h"

namespace brevolin {
namespace {

using testing::TempDir;

TEST(UnreadableStores, MovedAsideOnceAndNamed) {
  TempDir dir;
  dir.write("config.json", "{\"config\": [");
  dir.write("actions.json", "[]");
  auto said = set_aside_unreadable_stores(dir.path);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("config.json"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("config.json.bad")), "{\"config\": [");
  EXPECT_FALSE(std::filesystem::exists(dir.file("config.json")));
  EXPECT_EQ(read_file(dir.file("actions.json")), "[]");
  // A later damage keeps the first copy; both files are named.
  dir.write("config.json", "second");
  dir.write("actions.json", "{}");
  said = set_aside_unreadable_stores(dir.path);
  EXPECT_EQ(said.size(), 2u);
  EXPECT_EQ(read_file(dir.file("config.json.bad")), "{\"config\": [");
  EXPECT_EQ(read_file(dir.file("actions.json.bad")), "{}");
  EXPECT_TRUE(set_aside_unreadable_stores(dir.file("missing")).empty());
}

}  // namespace
}  // namespace brevolin
