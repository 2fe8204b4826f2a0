#include "program/locked_sample.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace brevolin {
namespace {

using namespace std::chrono_literals;

// Bounds a wait that only a fault makes long: a command held up behind the sampler's lock.
constexpr auto kStuck = 120s;

const Group* named_after_account(const Frame& frame) {
  for (const Group& g : frame.groups)
    if (g.id.starts_with("user:")) return &g;
  return nullptr;
}

// The account database answers only when the test lets it (a directory service that stalls):
// the sample never waits for it. It is published with the uid while the lookup hangs, a command
// that needs the sampler's lock still answers, and samples meanwhile ask nothing more; once the
// name comes, the next sample has it, and the group kept its id throughout.
TEST(LockedSample, NoSampleWaitsForAnAccountName) {
  // The fixture's process belongs to uid 1001 (effective; 1000 real): another account's unless
  // the test runs as one of them.
  if (::getuid() == 1000 || ::getuid() == 1001) GTEST_SKIP() << "the fixture's owner is the user";
  AppState state;
  SamplerState& s = state.inner.value;
  s.roots.proc = BREVOLIN_FIXTURES "/laptop/proc";
  s.roots.sys = BREVOLIN_FIXTURES "/laptop/sys";
  s.roots.etc = BREVOLIN_FIXTURES "/laptop/etc";
  s.roots.home = BREVOLIN_FIXTURES "/claude-home-basic";
  s.process_sampler.roots = s.roots;
  s.process_sampler.roots.proc = BREVOLIN_FIXTURES "/proctable/proc";
  s.process_sampler.run_ps = [] { return std::optional<std::string>(); };
  s.platform_facts.first_human_uid = 1000;
  s.platform_facts.os_name = "Debian GNU/Linux";

  // Shared with the lookup, which may outlive the test if a fault leaves it hanging.
  struct Stall {
    std::promise<void> asked;
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<int> lookups{0};
  };
  auto stall = std::make_shared<Stall>();
  s.account_names = std::make_shared<AccountNameCache>(
      [stall](std::uint32_t) -> std::optional<std::string> {
        if (stall->lookups.fetch_add(1) == 0) {
          stall->asked.set_value();
          stall->answered.wait();
        }
        return "alice";
      },
      std::chrono::steady_clock::now, AccountNameCache::Worker::own);
  std::future<void> asked = stall->asked.get_future();
  bool released = false;
  const auto release = [&] {
    if (!std::exchange(released, true)) stall->answer.set_value();
  };
  struct Released {
    const std::function<void()> release;
    ~Released() { release(); }
  } released_at_end{release};

  // Each sample is taken apart so a fault that makes it wait fails here instead of hanging.
  const auto sample = [&] {
    auto sampler = std::async(std::launch::async,
                              [&] { return take_locked_sample(state, true, 2.0f, false); });
    if (sampler.wait_for(kStuck) != std::future_status::ready) {
      release();  // let it end before the state goes
      ADD_FAILURE() << "the sample waited for an account's name";
    }
    return sampler.get();
  };
  const Frame first = sample();
  ASSERT_EQ(asked.wait_for(kStuck), std::future_status::ready)
      << "the sample never asked for the account's name";
  // A command that needs the lock, while the lookup waits.
  auto command = std::async(std::launch::async, [&] {
    std::lock_guard lock(state.inner.mutex);
    return state.inner.value.sample_count;
  });
  const bool answers = command.wait_for(kStuck) == std::future_status::ready;
  EXPECT_TRUE(answers) << "a command waited on the sampler's lock while a name was looked up";
  const Group* theirs = named_after_account(first);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs->name.find("(uid "), std::string::npos) << theirs->name;
  const std::string id = theirs->id;

  // Still hanging: the next sample neither waits nor asks again.
  const Frame second = sample();
  theirs = named_after_account(second);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs->name.find("(uid "), std::string::npos) << theirs->name;
  EXPECT_EQ(theirs->id, id);
  EXPECT_EQ(stall->lookups.load(), 1);

  release();
  ASSERT_TRUE(s.account_names->wait_settled(kStuck));
  const Frame third = sample();
  theirs = named_after_account(third);
  ASSERT_NE(theirs, nullptr);
  EXPECT_TRUE(theirs->name.ends_with("(alice)")) << theirs->name;
  EXPECT_EQ(theirs->id, id);
  EXPECT_EQ(stall->lookups.load(), 1);
}

}  // namespace
}  // namespace brevolin
