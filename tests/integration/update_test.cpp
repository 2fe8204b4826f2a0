// An installed copy updates itself from the test's own signed release and comes back as the new
// version; a release that does not verify leaves it as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../unit/support/release_server.h"
#include "../unit/support/update_signing.h"
#include "harness/program.h"
#include "harness/test_user.h"
#include "platform/release_platform.h"

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Update, InstalledCopyReplacesItselfAndRestartsAsTheNewVersion) {
  const std::string prefix = BREVOLIN_UPDATE_PREFIX;
  fs::remove_all(prefix);
  fs::create_directories(prefix + "/bin");
  fs::copy_file(BREVOLIN_UPDATE_INSTALLED, prefix + "/bin/brevolin");
  // The program replaces its own files: the prefix is its user's, as an install in ~/.local is.
  testing::give_to_test_user(prefix);
  const std::string installed = read_bytes(prefix + "/bin/brevolin");

  testing::TarBuilder tar;
  tar.file("bin/brevolin", read_bytes(BREVOLIN_UPDATE_RELEASE), 0755);
  tar.file("share/doc/brevolin/release.txt", "1.2.0");
  const std::string tarball = tar.gzip();
  auto key = testing::SigningKey::from_secret(read_bytes(BREVOLIN_UPDATE_SECRET));
  testing::ReleaseServer server;
  auto publish = [&](const std::string& signature, const std::string& archive) {
    server.put("/a.tar.gz", archive);
    server.put("/updates/latest.json",
               testing::release_manifest("1.2.0", release_platform_key(), server.url("/a.tar.gz"),
                                         signature));
  };

  testing::ProgramOptions options;
  options.binary = prefix + "/bin/brevolin";
  options.args = {"--web"};
  options.env["BREVOLIN_TEST_UPDATE_ENDPOINT"] = server.url("/updates/latest.json");
  testing::Program program(options);
  EXPECT_NE(program.invoke("update_state").value.find(R"("current":"1.1.0")"), std::string::npos);

  publish(key.manifest_signature(tarball + "x", "1.2.0"), tarball);
  auto refused = program.invoke("install_update");
  EXPECT_EQ(refused.error,
            "The download didn't carry Brevolin's signature, so it wasn't installed.");
  EXPECT_EQ(read_bytes(prefix + "/bin/brevolin"), installed);
  EXPECT_FALSE(fs::exists(prefix + "/share"));

  // Signed, but nothing in it to restart into: refused, and the program stays as it is.
  testing::TarBuilder empty;
  empty.long_name("bin/brevolin");
  empty.file("share/doc/brevolin/release.txt", "1.2.0");
  const std::string no_program = empty.gzip();
  publish(key.manifest_signature(no_program, "1.2.0"), no_program);
  EXPECT_EQ(program.invoke("install_update").error,
            "The update's archive doesn't hold the Brevolin program, so it wasn't installed.");
  EXPECT_EQ(read_bytes(prefix + "/bin/brevolin"), installed);
  EXPECT_FALSE(fs::exists(prefix + "/share"));

  publish(key.manifest_signature(tarball, "1.2.0"), tarball);
  auto checked = program.invoke("check_update");
  EXPECT_NE(checked.value.find(R"("available":"1.2.0")"), std::string::npos) << checked.body;
  const pid_t pid = program.pid();
  // A successful install never answers: the program starts its new version in its place.
  std::thread install([&] { program.invoke("install_update"); });
  ASSERT_TRUE(program.wait_for_new_bridge(60s)) << program.output();
  install.join();
  EXPECT_EQ(program.pid(), pid);
  auto state = program.invoke("update_state");
  EXPECT_EQ(
      nlohmann::json::parse(state.value),
      nlohmann::json::parse(
          R"({"current":"1.2.0","available":null,"notes":null,"checkedAt":null,"error":null})"));
  EXPECT_EQ(read_bytes(prefix + "/share/doc/brevolin/release.txt"), "1.2.0");
  EXPECT_TRUE(fs::exists(program.support_dir() + "/history.json"));
  EXPECT_EQ(program.stop(), 0);
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace brevolin
