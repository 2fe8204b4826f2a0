// The names of the machine's accounts, for saying whose a process or a socket is.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/roots.h"

namespace brevolin {

// The login name of a uid; none when the account database does not know it. May take seconds
// where accounts live in a directory service (LDAP, SSSD): never call it holding a lock others
// wait on.
std::optional<std::string> account_name(std::uint32_t uid);

// The accounts that own a live process, each once, as the kernel shows the process folders.
std::vector<std::uint32_t> process_owners(const Roots& roots);

// Account names kept per uid, so whoever holds a lock others wait on (the sampler, for a whole
// sample) only reads what is kept. With `Worker::own`, what it missed is looked up on a thread of
// the cache's own, so no sample ever waits for the database: a name comes when it comes.
// A name is asked again after `kRefreshAfter`: accounts are renamed rarely, a stale name costs
// nothing but its text (groups are told apart by uid), and a directory service is then asked
// about each account a few times an hour, not once per sample. A uid the database did not know
// is asked again sooner (`kRetryUnknownAfter`), as a directory service may have been unreachable.
// A uid nobody asked about for `kForgetAfter` is dropped, so the cache holds only the accounts
// that run something. Thread-safe; no lookup runs under its own mutex either, and a uid is never
// looked up twice at once.
class AccountNameCache {
 public:
  using Lookup = std::function<std::optional<std::string>(std::uint32_t uid)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kRefreshAfter{10};
  static constexpr std::chrono::minutes kRetryUnknownAfter{1};
  static constexpr std::chrono::minutes kForgetAfter{30};
  // How long the cache's end waits for its worker to finish a lookup before leaving it behind.
  static constexpr std::chrono::milliseconds kEndPatience{200};

  // none: only `look_up_noted` and `name` look names up, on the caller's thread. own: a worker
  // thread, started on first need, looks up whatever is noted.
  enum class Worker { none, own };

  explicit AccountNameCache(Lookup lookup = account_name,
                            Clock clock = std::chrono::steady_clock::now,
                            Worker worker = Worker::none);
  // Stops the worker and joins it, unless a lookup of its hangs (getpwuid has no timeout and is
  // not safe to cancel): that one is left to finish on its own, holding only what it shares.
  ~AccountNameCache();
  AccountNameCache(const AccountNameCache&) = delete;
  AccountNameCache& operator=(const AccountNameCache&) = delete;

  // What is kept for the uid, never asking the database. A uid not kept, or due for a refresh,
  // is noted (for the worker, or `look_up_noted`); the kept name, if any, is answered meanwhile.
  std::optional<std::string> kept(std::uint32_t uid);
  // Notes the uids for the worker without waiting (the accounts that run something, at start).
  void ask(const std::vector<std::uint32_t>& uids);
  // Asks the database about every noted uid and every one given, on the caller's thread. Call
  // holding no lock.
  void look_up_noted(const std::vector<std::uint32_t>& also = {});
  // The kept name, or the database's answer now when none is kept or it is due (waiting for a
  // lookup of the uid already under way). Call holding no lock (the commands that name port
  // holders and refuse stops).
  std::optional<std::string> name(std::uint32_t uid);
  // Whether a uid is noted and waits for a lookup.
  bool noted(std::uint32_t uid) const;
  // Waits until nothing is noted or being looked up, at most `limit`; whether that came.
  bool wait_settled(std::chrono::milliseconds limit) const;

 private:
  struct Shared;
  static void work(const std::shared_ptr<Shared>& shared);
  static void look_up(Shared& shared, const std::vector<std::uint32_t>& also);
  static void store(Shared& shared, std::uint32_t uid, std::optional<std::string> name);
  void wake_worker();

  std::shared_ptr<Shared> shared_;
};

using AccountNameCacheHolder = std::shared_ptr<AccountNameCache>;

}  // namespace brevolin
