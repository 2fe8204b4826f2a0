#include "platform/accounts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>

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

// Bounds a wait that only a fault makes long.
constexpr auto kStuck = 120s;

// A directory service that answers only when the test lets it; shared, so a lookup left behind
// by the cache's end still has it.
struct StalledDirectory {
  std::promise<void> asked;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> lookups{0};
  std::map<std::uint32_t, int> per_uid;
  std::mutex mutex;

  static AccountNameCache::Lookup lookup(const std::shared_ptr<StalledDirectory>& d) {
    return [d](std::uint32_t uid) -> std::optional<std::string> {
      {
        std::lock_guard lock(d->mutex);
        ++d->per_uid[uid];
      }
      if (d->lookups.fetch_add(1) == 0) {
        d->asked.set_value();
        d->answered.wait();
      }
      return "name" + std::to_string(uid);
    };
  }
};

// With a worker of its own the cache never makes its reader wait: a uid not kept answers none at
// once and is looked up meanwhile, once however often it is read; a command asking for the name
// waits for that lookup rather than asking again; the next read has the name.
TEST(AccountNameCache, TheWorkerLooksUpWhileReadersGoOn) {
  auto d = std::make_shared<StalledDirectory>();
  AccountNameCache names(StalledDirectory::lookup(d), std::chrono::steady_clock::now,
                         AccountNameCache::Worker::own);
  EXPECT_EQ(names.kept(1001), std::nullopt);
  ASSERT_EQ(d->asked.get_future().wait_for(kStuck), std::future_status::ready)
      << "the worker never looked the uid up";
  // The lookup hangs: reads go on, and ask nothing more of the uid.
  for (int sample = 0; sample < 3; ++sample) EXPECT_EQ(names.kept(1001), std::nullopt);
  EXPECT_FALSE(names.noted(1001));
  EXPECT_EQ(names.kept(1002), std::nullopt);  // waits its turn behind the hung one
  auto command = std::async(std::launch::async, [&] { return names.name(1001); });
  d->answer.set_value();
  ASSERT_EQ(command.wait_for(kStuck), std::future_status::ready);
  EXPECT_EQ(command.get(), "name1001");
  ASSERT_TRUE(names.wait_settled(kStuck));
  EXPECT_EQ(names.kept(1001), "name1001");
  EXPECT_EQ(names.kept(1002), "name1002");
  std::lock_guard lock(d->mutex);
  EXPECT_EQ(d->per_uid, (std::map<std::uint32_t, int>{{1001, 1}, {1002, 1}}));
}

// getpwuid has no timeout and cannot be cancelled safely: a cache whose lookup hangs still ends,
// leaving the lookup to finish on its own; nothing it shares is gone when it does.
TEST(AccountNameCache, AHungLookupDoesNotHoldTheEnd) {
  auto d = std::make_shared<StalledDirectory>();
  auto ended = std::async(std::launch::async, [d] {
    AccountNameCache names(StalledDirectory::lookup(d), std::chrono::steady_clock::now,
                           AccountNameCache::Worker::own);
    names.ask({1001, 1002});
    d->asked.get_future().wait();
  });
  const bool ends = ended.wait_for(kStuck) == std::future_status::ready;
  d->answer.set_value();  // the lookup left behind ends now
  ASSERT_TRUE(ends) << "the cache's end waited for a hung lookup";
  ended.get();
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
