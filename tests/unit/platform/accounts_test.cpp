#include "platform/accounts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

namespace brevolin {
namespace {

using namespace std::chrono_literals;

// A directory service that counts the questions it is asked.
struct Directory {
  std::map<std::uint32_t, std::string> accounts{{1001, "alice"}};
  std::map<std::uint32_t, int> asked;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 100h;

  AccountNameCache cache() {
    return AccountNameCache(
        [this](std::uint32_t uid) -> std::optional<std::string> {
          ++asked[uid];
          auto it = accounts.find(uid);
          return it != accounts.end() ? std::optional(it->second) : std::nullopt;
        },
        [this] { return now; });
  }
};

TEST(AccountNameCache, KeptNamesAreReadWithoutAskingAndMissesAreAskedOnceAfterwards) {
  Directory d;
  AccountNameCache names = d.cache();
  EXPECT_EQ(names.kept(1001), std::nullopt);
  EXPECT_EQ(names.kept(1001), std::nullopt);
  EXPECT_TRUE(d.asked.empty());  // reading never asks
  EXPECT_TRUE(names.noted(1001));
  names.look_up_noted();
  EXPECT_EQ(d.asked[1001], 1);
  EXPECT_FALSE(names.noted(1001));
  for (int sample = 0; sample < 5; ++sample) {
    EXPECT_EQ(names.kept(1001), "alice");
    names.look_up_noted();
    d.now += 1min;
  }
  EXPECT_EQ(d.asked[1001], 1);  // once per uid, not once per sample
  EXPECT_EQ(names.name(1001), "alice");
  EXPECT_EQ(d.asked[1001], 1);
}

TEST(AccountNameCache, NamesAreRefreshedRarelyAndUnknownUidsSooner) {
  Directory d;
  AccountNameCache names = d.cache();
  names.look_up_noted({1001, 1002});
  EXPECT_EQ(names.kept(1002), std::nullopt);
  EXPECT_FALSE(names.noted(1002));

  // An account the directory did not know (it may have been unreachable) is asked again after a
  // minute; a known one keeps its name until it is due, and meanwhile answers the kept name.
  d.accounts[1002] = "bob";
  d.now += AccountNameCache::kRetryUnknownAfter;
  EXPECT_EQ(names.kept(1002), std::nullopt);
  EXPECT_TRUE(names.noted(1002));
  d.accounts[1001] = "alice2";
  EXPECT_EQ(names.kept(1001), "alice");
  EXPECT_FALSE(names.noted(1001));
  names.look_up_noted();
  EXPECT_EQ(names.kept(1002), "bob");
  EXPECT_EQ(d.asked[1001], 1);

  d.now += AccountNameCache::kRefreshAfter;
  EXPECT_EQ(names.kept(1001), "alice");  // due: the old name until it is looked up again
  EXPECT_TRUE(names.noted(1001));
  names.look_up_noted();
  EXPECT_EQ(names.kept(1001), "alice2");
  EXPECT_EQ(d.asked[1001], 2);
  // A command asks the directory itself when the kept name is due.
  d.accounts[1001] = "alice3";
  d.now += AccountNameCache::kRefreshAfter;
  EXPECT_EQ(names.name(1001), "alice3");
}

TEST(AccountNameCache, AUidNobodyAsksAboutIsForgotten) {
  Directory d;
  AccountNameCache names = d.cache();
  names.look_up_noted({1001});
  d.now += AccountNameCache::kForgetAfter - 1min;
  EXPECT_EQ(names.kept(1001), "alice");  // asked: kept on
  d.now += AccountNameCache::kForgetAfter - 1min;
  names.look_up_noted();  // refreshes it (due), and keeps it: it was asked about
  EXPECT_EQ(d.asked[1001], 2);
  d.now += AccountNameCache::kForgetAfter;
  names.look_up_noted();  // not asked about since: dropped
  EXPECT_EQ(names.kept(1001), std::nullopt);
  EXPECT_TRUE(names.noted(1001));
}

TEST(AccountNameCache, ProcessOwnersIncludeTheCaller) {
  const std::vector<std::uint32_t> owners = process_owners(Roots::system());
  EXPECT_NE(std::find(owners.begin(), owners.end(), static_cast<std::uint32_t>(::geteuid())),
            owners.end());
  EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end()));
  Roots nowhere;
  nowhere.proc = "/nonexistent-proc";
  EXPECT_TRUE(process_owners(nowhere).empty());
}

}  // namespace
}  // namespace brevolin
