/*
 * Maps uids to account names through a caller-supplied lookup, caching each answer and refreshing
 * it so readers rarely block. kept() returns what is cached and notes uids that are missing or
 * due; wake_worker() starts or wakes a worker thread, only in Worker::own mode, which drains the
 * noted set through look_up(); name() looks a uid up on the calling thread and waits if another
 * lookup of that uid is already running. All state lives in Shared behind one mutex, and in_flight
 * keeps a uid from being looked up twice at once.
 */
#include <pthread.h>

#include <condition_variable>
#include <set>
#include <thread>

#include "platform/accounts.h"

namespace brevolin {

// What the cache and its worker share: a worker left behind by a hung lookup keeps it alive.
struct AccountNameCache::Shared {
  // looked_up decides when the name is due again; asked, set on every read, decides when an unused
  // entry is forgotten.
  struct Entry {
    std::optional<std::string> name;
    std::chrono::steady_clock::time_point looked_up;
    std::chrono::steady_clock::time_point asked;
  };

  Lookup lookup;
  Clock clock;
  Worker worker_mode = Worker::none;
  mutable std::mutex mutex;
  std::condition_variable wake;             // the worker: something is noted, or stop
  mutable std::condition_variable settled;  // a lookup ended, or the worker did
  std::unordered_map<std::uint32_t, Entry> entries;
  // noted holds uids waiting for the next batch; in_flight holds uids whose lookup has started but
  // not yet been stored.
  std::set<std::uint32_t> noted;
  std::set<std::uint32_t> in_flight;
  std::thread worker;
  // True from the thread's start until work() leaves its loop; the destructor waits on this rather
  // than on join so that it can give up.
  bool worker_running = false;
  bool stop = false;

  // A known name is refreshed after kRefreshAfter, and an unknown one (the lookup found nothing)
  // is retried after kRetryUnknownAfter, both counted from the last lookup.
  bool due(const Entry& e, std::chrono::steady_clock::time_point now) const {
    return now - e.looked_up >= (e.name ? kRefreshAfter : kRetryUnknownAfter);
  }
};

// No thread starts here; wake_worker makes it on the first noted uid.
AccountNameCache::AccountNameCache(Lookup lookup, Clock clock, Worker worker)
    : shared_(std::make_shared<Shared>()) {
  shared_->lookup = std::move(lookup);
  shared_->clock = std::move(clock);
  shared_->worker_mode = worker;
}

// Sets stop so the worker and any batch in progress end, then waits at most kEndPatience; a worker
// stuck inside a lookup is detached, and its own copy of shared_ keeps Shared alive until it
// returns.
AccountNameCache::~AccountNameCache() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.stop = true;
  s.wake.notify_all();
  // With no thread ever started there is nothing to wait for.
  if (!s.worker.joinable()) return;
  const bool ended = s.settled.wait_for(lock, kEndPatience, [&] { return !s.worker_running; });
  // Moved out under the lock so that join or detach happens without holding the mutex the worker
  // needs to finish.
  std::thread worker = std::move(s.worker);
  lock.unlock();
  if (ended)
    worker.join();
  else
    worker.detach();
}

void AccountNameCache::work(const std::shared_ptr<Shared>& shared) {
  ::pthread_setname_np(::pthread_self(), "brevolin-names");
  Shared& s = *shared;
  for (;;) {
    {
      std::unique_lock lock(s.mutex);
      s.wake.wait(lock, [&] { return s.stop || !s.noted.empty(); });
      if (s.stop) break;
    }
    // Called with the lock released: look_up takes the mutex itself, and the lookups may be slow.
    look_up(s, {});
  }
  std::lock_guard lock(s.mutex);
  s.worker_running = false;
  s.settled.notify_all();
}

void AccountNameCache::wake_worker() {
  Shared& s = *shared_;
  if (s.worker_mode != Worker::own) return;
  {
    std::lock_guard lock(s.mutex);
    if (s.stop || s.noted.empty()) return;
    if (!s.worker.joinable()) {
      try {
        // The thread gets a copy of shared_, so it co-owns Shared for as long as it runs.
        s.worker = std::thread(work, shared_);
        s.worker_running = true;
      } catch (const std::system_error&) {
        return;  // no thread: the names stay "(uid N)", and the next note tries again
      }
    }
  }
  s.wake.notify_one();
}

// Never blocks on a lookup. Returns the cached name, which is none while unknown or never looked
// up, and notes the uid when it is missing or due and not in flight. Example: a name looked up
// longer ago than kRefreshAfter is still returned on this call while its refresh is queued.
std::optional<std::string> AccountNameCache::kept(std::uint32_t uid) {
  Shared& s = *shared_;
  const auto now = s.clock();
  std::optional<std::string> name;
  bool noted = false;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(uid);
    if (it == s.entries.end()) {
      noted = !s.in_flight.contains(uid);
    } else {
      it->second.asked = now;
      noted = s.due(it->second, now) && !s.in_flight.contains(uid);
      name = it->second.name;
    }
    // insert reports false for a uid already noted, so the worker is woken only for a new note.
    if (noted) noted = s.noted.insert(uid).second;
  }
  if (noted) wake_worker();
  return name;
}

// Notes every given uid, even ones cached and not yet due.
void AccountNameCache::ask(const std::vector<std::uint32_t>& uids) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->noted.insert(uids.begin(), uids.end());
  }
  wake_worker();
}

bool AccountNameCache::noted(std::uint32_t uid) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->noted.contains(uid);
}

bool AccountNameCache::wait_settled(std::chrono::milliseconds limit) const {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  // True once nothing is noted or in flight; false if the limit passes first.
  return s.settled.wait_for(lock, limit, [&] { return s.noted.empty() && s.in_flight.empty(); });
}

// The clock is read before the lock is taken. A new entry counts as asked now so the next batch
// does not forget it; an existing entry keeps its asked time. Erasing from in_flight and notifying
// releases callers of name() waiting on this uid.
void AccountNameCache::store(Shared& s, std::uint32_t uid, std::optional<std::string> name) {
  const auto now = s.clock();
  std::lock_guard lock(s.mutex);
  auto [it, added] = s.entries.try_emplace(uid);
  it->second.name = std::move(name);
  it->second.looked_up = now;
  if (added) it->second.asked = now;
  s.in_flight.erase(uid);
  s.settled.notify_all();
}

// Takes all noted uids plus `also` as one batch, drops those already in flight, marks the rest,
// and forgets entries unasked for kForgetAfter, all under one lock; then looks each uid up with
// the mutex free between them.
void AccountNameCache::look_up(Shared& s, const std::vector<std::uint32_t>& also) {
  std::set<std::uint32_t> wanted(also.begin(), also.end());
  {
    const auto now = s.clock();
    std::lock_guard lock(s.mutex);
    // merge leaves behind uids already in `wanted`, so the clear is still needed to empty noted.
    wanted.merge(s.noted);
    s.noted.clear();
    // A uid already being looked up (by a command) gets that lookup's answer.
    std::erase_if(wanted, [&](std::uint32_t uid) { return s.in_flight.contains(uid); });
    s.in_flight.insert(wanted.begin(), wanted.end());
    std::erase_if(s.entries, [&](const auto& e) { return now - e.second.asked >= kForgetAfter; });
  }
  for (auto it = wanted.begin(); it != wanted.end(); ++it) {
    {
      // The cache is ending: what is left is not looked up.
      std::lock_guard lock(s.mutex);
      if (s.stop) {
        // The uids not reached leave in_flight so that name() and wait_settled do not wait on them
        // forever.
        for (; it != wanted.end(); ++it) s.in_flight.erase(*it);
        s.settled.notify_all();
        return;
      }
    }
    store(s, *it, s.lookup(*it));
  }
}

// Runs a batch on the calling thread instead of the worker.
void AccountNameCache::look_up_noted(const std::vector<std::uint32_t>& also) {
  look_up(*shared_, also);
}

// Blocks until an answer exists. If another lookup of the uid is in flight it waits and returns
// that result. If that lookup ended without storing anything, because the cache was stopping, the
// loop checks again. Otherwise the uid is marked in flight and dropped from noted so the worker
// does not repeat it, and it is looked up here with the lock released.
std::optional<std::string> AccountNameCache::name(std::uint32_t uid) {
  Shared& s = *shared_;
  {
    std::unique_lock lock(s.mutex);
    for (;;) {
      const auto now = s.clock();
      auto it = s.entries.find(uid);
      if (it != s.entries.end()) {
        it->second.asked = now;
        if (!s.due(it->second, now)) return it->second.name;
      }
      if (!s.in_flight.contains(uid)) break;
      s.settled.wait(lock, [&] { return !s.in_flight.contains(uid); });
      // Answered by that lookup, whatever it found.
      if (auto got = s.entries.find(uid); got != s.entries.end()) return got->second.name;
    }
    s.in_flight.insert(uid);
    s.noted.erase(uid);
  }
  std::optional<std::string> found = s.lookup(uid);
  store(s, uid, found);
  return found;
}

}  // namespace brevolin
