#include "program/locked_sample.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <thread>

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
// meanwhile a command that needs the sampler's lock still answers, and the sample is published
// with the uid; the next sample names the account, which was looked up once.
TEST(LockedSample, NoAccountNameIsLookedUpUnderTheSamplersLock) {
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

  std::promise<void> asked;
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<int> lookups{0};
  s.account_names =
      std::make_shared<AccountNameCache>([&](std::uint32_t) -> std::optional<std::string> {
        if (lookups.fetch_add(1) == 0) {
          asked.set_value();
          answered.wait();
        }
        return "alice";
      });

  auto sampler =
      std::async(std::launch::async, [&] { return take_locked_sample(state, true, 2.0f, false); });
  ASSERT_EQ(asked.get_future().wait_for(kStuck), std::future_status::ready)
      << "the sample never asked for the account's name";
  // A command that needs the lock, while the lookup waits.
  auto command = std::async(std::launch::async, [&] {
    std::lock_guard lock(state.inner.mutex);
    return state.inner.value.sample_count;
  });
  const bool answers = command.wait_for(kStuck) == std::future_status::ready;
  answer.set_value();
  EXPECT_TRUE(answers) << "a command waited on the sampler's lock while a name was looked up";
  EXPECT_EQ(command.get(), 1u);  // the sample was done before the lookup
  const Frame first = sampler.get();
  const Group* theirs = named_after_account(first);
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs->name.find("(uid "), std::string::npos) << theirs->name;

  const Frame second = take_locked_sample(state, true, 2.0f, false);
  theirs = named_after_account(second);
  ASSERT_NE(theirs, nullptr);
  EXPECT_TRUE(theirs->name.ends_with("(alice)")) << theirs->name;
  EXPECT_EQ(lookups.load(), 1);
}

}  // namespace
}  // namespace brevolin
