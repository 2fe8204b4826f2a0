// Semantic versions, the minisign layouts and the judgement of tar paths.
#include <gtest/gtest.h>

#include "platform/signature_check.h"
#include "support/update_signing.h"
#include "util/minisign.h"
#include "util/semver.h"
#include "util/tar_header.h"

namespace brevolin {
namespace {

// Precedence ignores a leading v and build metadata, puts a pre-release before its release,
// compares numeric identifiers as numbers (beta.2 before beta.11, 1.1.10 after 1.1.9), puts
// numeric identifiers before alphanumeric ones, and puts a shorter equal prefix first.
TEST(SemVer, ComparesByPrecedence) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"1.1.0", "1.2.0", -1},
      {"1.2.0", "1.1.9", 1},
      {"1.1.0", "1.1.0", 0},
      {"v1.1.0", "1.1.0", 0},
      {"1.1.0+build.7", "1.1.0", 0},
      {"1.2.0-beta", "1.2.0", -1},
      {"1.2.0-beta.2", "1.2.0-beta.11", -1},
      {"1.2.0-1", "1.2.0-alpha", -1},
      {"1.2.0-alpha", "1.2.0-alpha.1", -1},
      {"10.0.0", "9.99.99", 1},
      {"1.1.10", "1.1.9", 1},
  };
  for (auto [a, b, want] : cases) {
    auto x = parse_semver(a), y = parse_semver(b);
    ASSERT_TRUE(x && y) << a << " " << b;
    EXPECT_EQ(compare_semver(*x, *y), want) << a << " vs " << b;
  }
}

// Refused: other than three core parts, leading zeros in a core number or numeric pre-release, a
// non-numeric core part, empty pre-release, build or part, a leading sign, trailing space, and a
// core number too large to hold.
TEST(SemVer, RefusesWhatIsNotAVersion) {
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3+", "1..3", "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(Minisign, ReadsKeysAndSignaturesAndChecksThem) {
  auto key = testing::SigningKey::generate();
  auto pub = parse_minisign_public_key(key.public_line());
  ASSERT_TRUE(pub);
  // A public key line parses alone or after an untrusted comment line with a trailing newline.
  EXPECT_TRUE(parse_minisign_public_key("untrusted comment: minisign public key\n" +
                                        key.public_line() + "\n"));
  const std::string data = "the release bytes";
  auto sig = parse_minisign_signature(key.sign(data, "timestamp:1\tversion:1.2.0"));
  ASSERT_TRUE(std::holds_alternative<MinisignSignature>(sig));
  const auto& s = std::get<MinisignSignature>(sig);
  EXPECT_EQ(trusted_comment_version(s.trusted_comment), "1.2.0");
  EXPECT_EQ(check_signature(*pub, s, data), SignatureCheck::valid);
  EXPECT_EQ(check_signature(*pub, s, data + "!"), SignatureCheck::invalid);

  auto tampered = s;
  tampered.trusted_comment = "timestamp:1\tversion:9.9.9";  // the global signature covers it
  EXPECT_EQ(check_signature(*pub, tampered, data), SignatureCheck::invalid);

  auto other = testing::SigningKey::generate();
  auto foreign =
      std::get<MinisignSignature>(parse_minisign_signature(other.sign(data, "version:1.2.0")));
  // A signature whose key id differs from the public key's is wrong_key rather than invalid;
  // copying in the matching id then fails the real check.
  EXPECT_EQ(check_signature(*pub, foreign, data), SignatureCheck::wrong_key);
  foreign.key_id = pub->key_id;  // the right id does not make another key's signature good
  EXPECT_EQ(check_signature(*pub, foreign, data), SignatureCheck::invalid);

  auto legacy =
      std::get<MinisignSignature>(parse_minisign_signature(key.sign(data, "version:1.2.0", true)));
  // Passing true as the third sign argument makes a legacy-form signature, which is reported as
  // legacy rather than valid.
  EXPECT_EQ(check_signature(*pub, legacy, data), SignatureCheck::legacy);
}

TEST(Minisign, RefusesDamagedLayouts) {
  auto key = testing::SigningKey::generate();
  std::string good = key.sign("x", "version:1");
  std::string lines[4];
  std::size_t at = 0;
  // Splits the good signature into its four newline-terminated lines so the cases below can drop,
  // swap or damage them.
  for (auto& l : lines) {
    std::size_t nl = good.find('\n', at);
    l = good.substr(at, nl - at);
    at = nl + 1;
  }
  // Cases: empty text, the fourth line missing, the first two lines swapped, the second line
  // shortened by four characters, and the second line replaced by a short value.
  const std::string cases[] = {
      "",
      lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n",                    // no global signature
      lines[1] + "\n" + lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n",  // lines swapped
      lines[0] + "\n" + lines[1].substr(4) + "\n" + lines[2] + "\n" + lines[3] + "\n",
      lines[0] + "\nRWQ=\n" + lines[2] + "\n" + lines[3] + "\n",
  };
  for (const auto& text : cases)
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_minisign_signature(text))) << text;
  EXPECT_FALSE(parse_minisign_public_key(""));
  EXPECT_FALSE(parse_minisign_public_key(key.public_line().substr(4)));
  // A version needs the version: field with a non-empty value, and fields may also be separated by
  // spaces.
  EXPECT_FALSE(trusted_comment_version("timestamp:1\tfile:x"));
  EXPECT_FALSE(trusted_comment_version("version:"));
  EXPECT_EQ(trusted_comment_version("file:x version:2.0.0 y"), "2.0.0");
}

// Relative names are accepted, tolerating a leading ./ and doubled slashes; an absolute path, any
// climb above the root, a name resolving to the root itself and an empty name are refused.
TEST(TarPaths, KeepEveryEntryInsideTheTree) {
  const std::pair<const char*, bool> names[] = {
      {"bin/brevolin", true},
      {"./bin/brevolin", true},
      {"share//x", true},
      {"/etc/passwd", false},
      {"../x", false},
      {"bin/../../x", false},
      {"bin/..", false},
      {".", false},
      {"", false},
  };
  for (auto [name, ok] : names) EXPECT_EQ(tree_path(name).has_value(), ok) << name;

  // Targets resolve from the link's own directory: ../../share from lib/a ends at share inside the
  // tree, while ../../etc from lib leaves it. A .. after a named component is refused even where
  // the walk would end inside, as x/../../y from lib shows.
  const std::tuple<const char*, const char*, bool> links[] = {
      {"lib/libx.so", "libx.so.1", true},
      {"lib/a/l", "../b/c", true},
      {"lib/a/l", "../../share", true},
      {"lib/l", "../../etc", false},
      {"l", "..", false},
      {"l", "/etc/passwd", false},
      {"lib/l", "x/../../y", false},
      {"lib/a/l", "../x/../..", false},
      {"l", "", false},
  };
  for (auto [at, target, ok] : links)
    EXPECT_EQ(link_stays_inside(*tree_path(at), target), ok) << at << " -> " << target;
}

// The first 512 bytes of the built archive are one ustar header; the mode is read as octal 0755,
// and changing the first name byte makes the stored checksum disagree.
TEST(TarHeaders, ReadUstarFieldsAndChecksums) {
  testing::TarBuilder tar;
  tar.file("bin/brevolin", "ELF", 0755);
  auto h = parse_tar_header(std::string_view(tar.out).substr(0, 512));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->name, "bin/brevolin");
  EXPECT_EQ(h->size, 3u);
  EXPECT_EQ(h->mode, 0755u);
  std::string broken = tar.out.substr(0, 512);
  broken[0] = 'c';
  EXPECT_FALSE(parse_tar_header(broken));
  // Each pax record starts with its total length in decimal, counting the digits, the space and
  // the newline: 3 + 5 + 21 + 1 = 30 for the path record. A record claiming 99 bytes when only 10
  // are there is refused.
  auto pax = parse_pax_records("30 path=a/very/long/name/here\n22 linkpath=../target\n");
  ASSERT_TRUE(pax);
  EXPECT_EQ(pax->path, "a/very/long/name/here");
  EXPECT_FALSE(parse_pax_records("99 path=x\n"));
}

}  // namespace
}  // namespace brevolin
