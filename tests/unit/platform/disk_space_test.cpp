// Disk space as df counts it: the root-only reserve is neither free nor used.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/machine_probes.h"
#include "platform/probe_math.h"
#include "support/temp_dir.h"

namespace brevolin {
namespace {

struct DfLine {
  std::uint64_t used = 0, avail = 0;
  unsigned percent = 0;
};

std::optional<DfLine> df(const std::string& path) {
  const std::string cmd = "df -B1 --output=used,avail,pcent '" + path + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  char header[256];
  unsigned long long used = 0, avail = 0;
  unsigned pct = 0;
  const bool ok = std::fgets(header, sizeof header, p) &&
                  std::fscanf(p, "%llu %llu %u%%", &used, &avail, &pct) == 3;
  ::pclose(p);
  if (!ok) return std::nullopt;
  return DfLine{used, avail, pct};
}

// df's Use%: used over what a user can have, rounded up.
unsigned use_percent(const DiskStats& d) {
  const std::uint64_t used = d.total - d.free;
  return d.total == 0 ? 0 : static_cast<unsigned>((used * 100 + d.total - 1) / d.total);
}

TEST(UserDiskSpace, ReserveIsNeitherFreeNorUsed) {
  struct Case {
    std::uint64_t blocks, bfree, bavail, frsize, total, free;
  };
  for (const Case& c : {
           // 1000 blocks, 600 used, 300 reserved for root, 100 left for a user.
           Case{1000, 400, 100, 4096, 700 * 4096ull, 100 * 4096ull},
           Case{1000, 1000, 1000, 1024, 1000 * 1024ull, 1000 * 1024ull},  // no reserve, empty
           Case{1000, 250, 0, 4096, 750 * 4096ull, 0},                    // only root may write
           Case{10, 20, 5, 512, 5 * 512ull, 5 * 512ull},  // more free than blocks: none used
           Case{UINT64_MAX / 2, 0, 4, 4096, UINT64_MAX, 4 * 4096ull},  // saturates
       }) {
    const DiskSpace s = user_disk_space(c.blocks, c.bfree, c.bavail, c.frsize);
    EXPECT_EQ(s.total, c.total) << c.blocks << " " << c.bfree << " " << c.bavail;
    EXPECT_EQ(s.free, c.free) << c.blocks << " " << c.bfree << " " << c.bavail;
  }
}

// Others write to the root volume meanwhile. A read that df's figures on both sides agree with
// to the byte shows the sums right (a wrong sum never matches); but agreeing figures do not prove
// the volume held still in between (a file written and removed meanwhile leaves them alike), so
// reads are taken until one matches. On a volume that never holds still (a machine that
// builds), the last read must lie within what df saw change across it and one write besides: a
// reserve counted as used, or another volume, is off by far more.
TEST(UserDiskSpace, RootVolumeReadsAsDfDoes) {
  constexpr std::uint64_t kOneWrite = 64ull << 20;
  std::optional<DfLine> before, after;
  DiskStats d;
  for (int attempt = 0; attempt < 100; ++attempt) {
    before = df("/");
    if (!before) GTEST_SKIP() << "df gives no figures for /";
    DiskBaseline base;
    d = read_disk(Roots::system(), base);
    after = df("/");
    if (!after) GTEST_SKIP() << "df gives no figures for /";
    if (after->used == before->used && after->avail == before->avail &&
        d.total - d.free == before->used && d.free == before->avail &&
        use_percent(d) == before->percent)
      return;
  }
  const auto within = [&](std::uint64_t value, std::uint64_t a, std::uint64_t b) {
    return value + kOneWrite >= std::min(a, b) && value <= std::max(a, b) + kOneWrite;
  };
  EXPECT_TRUE(within(d.total - d.free, before->used, after->used))
      << d.total - d.free << " used; df: " << before->used << ", then " << after->used;
  EXPECT_TRUE(within(d.free, before->avail, after->avail))
      << d.free << " free; df: " << before->avail << ", then " << after->avail;
  EXPECT_LE(std::max(use_percent(d), before->percent) - std::min(use_percent(d), before->percent),
            1u);
}

// An ext4 volume with 30 % of its blocks reserved for root, where counting the reserve as used
// is far off what df says.
struct ReservedVolume {
  testing::TempDir dir;
  std::string mount_point;
  bool mounted = false;

  ReservedVolume() {
    if (::geteuid() != 0 || dir.path.empty()) return;
    const std::string image = dir / "volume.img";
    mount_point = dir / "mnt";
    const std::string cmd = "truncate -s 64M '" + image + "' && mkfs.ext4 -q -F -m 30 '" + image +
                            "' >/dev/null 2>&1 && mkdir '" + mount_point + "' && mount -o loop '" +
                            image + "' '" + mount_point + "' 2>/dev/null";
    mounted = std::system(cmd.c_str()) == 0;
  }
  ~ReservedVolume() {
    if (mounted) ::umount2(mount_point.c_str(), MNT_DETACH);
  }
};

TEST(UserDiskSpace, VolumeWithALargeReserveReadsAsDfDoes) {
  ReservedVolume vol;
  if (!vol.mounted) GTEST_SKIP() << "needs root and a loop device";
  // Something on it, so that used is not only the file system's own blocks.
  const std::string fill =
      "dd if=/dev/zero of='" + vol.mount_point + "/fill' bs=1M count=8 conv=fsync status=none";
  ASSERT_EQ(std::system(fill.c_str()), 0);
  Roots roots = Roots::system();
  roots.volume = vol.mount_point;
  DiskBaseline base;
  const DiskStats d = read_disk(roots, base);
  const auto line = df(vol.mount_point);
  ASSERT_TRUE(line);
  EXPECT_EQ(d.free, line->avail);
  EXPECT_EQ(d.total - d.free, line->used);
  EXPECT_EQ(use_percent(d), line->percent);
  EXPECT_LT(line->percent, 40u);  // counting the reserve as used would read above 50 %
}

}  // namespace
}  // namespace brevolin
