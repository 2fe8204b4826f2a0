// The release tool's own files: minisign's keys and signatures are read and checked as the
// updater reads them, and the tests' signer writes what minisign itself accepts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/signature_check.h"
#include "support/temp_dir.h"
#include "support/update_signing.h"
#include "util/minisign.h"

namespace brevolin {
namespace {

bool run(const std::string& command) {
  // Output is discarded, and the result is true only when the shell command exits with 0.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class MinisignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!run("command -v minisign"))
      GTEST_SKIP() << "minisign is not installed (scripts/deps.sh --test)";
    // -W leaves the secret key without a password, so later signing needs no prompt.
    ASSERT_TRUE(run("minisign -G -W -p " + dir / "k.pub" + " -s " + dir / "k.key"));
    dir.write("release.tar.gz", "the release's bytes");
  }
  // extra passes flags such as -l. minisign writes the signature beside the file as
  // release.tar.gz.minisig, which is then read back.
  std::string sign(const std::string& extra) {
    EXPECT_TRUE(run("minisign -S " + extra + " -s " + dir / "k.key" +
                    " -t 'timestamp:1 version:1.2.0' -m " + dir / "release.tar.gz"));
    return dir.read("release.tar.gz.minisig");
  }
  testing::TempDir dir;
};

TEST_F(MinisignFiles, ItsSignaturesVerifyAndNameTheirVersion) {
  auto key = parse_minisign_public_key(dir.read("k.pub"));
  ASSERT_TRUE(key);
  auto sig = parse_minisign_signature(sign(""));
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(sig));
  const auto& s = std::get<MinisignSignature>(sig);
  EXPECT_EQ(check_file_signature(*key, s, dir / "release.tar.gz"), SignatureCheck::valid);
  // The version comes from the trusted comment "timestamp:1 version:1.2.0".
  EXPECT_EQ(trusted_comment_version(s.trusted_comment), "1.2.0");
  // Rewriting the file changes its bytes, so the signature made before no longer matches.
  dir.write("release.tar.gz", "x", true);
  EXPECT_EQ(check_file_signature(*key, s, dir / "release.tar.gz"), SignatureCheck::invalid);

  // -l makes minisign write a legacy-format signature, which the check reports as legacy instead
  // of valid.
  auto legacy = parse_minisign_signature(sign("-l"));
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(legacy));
  EXPECT_EQ(check_file_signature(*key, std::get<MinisignSignature>(legacy), dir / "release.tar.gz"),
            SignatureCheck::legacy);
}

TEST_F(MinisignFiles, TheTestSignerWritesWhatMinisignAccepts) {
  auto signer = testing::SigningKey::generate();
  dir.write("release.tar.gz.minisig", signer.sign("the release's bytes", "version:1.2.0"));
  // -H makes minisign accept only a prehashed signature, so this passes only if the test signer
  // writes that format for the key given with -P.
  EXPECT_TRUE(run("minisign -V -H -P " + signer.public_line() + " -m " + dir / "release.tar.gz"));
  dir.write("release.tar.gz", "x", true);
  EXPECT_FALSE(run("minisign -V -H -P " + signer.public_line() + " -m " + dir / "release.tar.gz"));
}

}  // namespace
}  // namespace brevolin
