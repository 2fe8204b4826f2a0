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
// sample) only reads what is kept; what it missed is looked up afterwards with no lock held.
// A name is asked again after `kRefreshAfter`: accounts are renamed rarely, a stale name costs
// nothing but its text (groups are told apart by uid), and a directory service is then asked
// about each account a few times an hour, not once per sample. A uid the database did not know
// is asked again sooner (`kRetryUnknownAfter`), as a directory service may have been unreachable.
// A uid nobody asked about for `kForgetAfter` is dropped, so the cache holds only the accounts
// that run something. Thread-safe; no lookup runs under its own mutex either.
class AccountNameCache {
 public:
  using Lookup = std::function<std::optional<std::string>(std::uint32_t uid)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::minutes kRefreshAfter{10};
  static constexpr std::chrono::minutes kRetryUnknownAfter{1};
  static constexpr std::chrono::minutes kForgetAfter{30};

  explicit AccountNameCache(Lookup lookup = account_name,
                            Clock clock = std::chrono::steady_clock::now);

  // What is kept for the uid, never asking the database. A uid not kept, or due for a refresh,
  // is noted for `look_up_noted` (the kept name, if any, is answered meanwhile).
  std::optional<std::string> kept(std::uint32_t uid);
  // Asks the database about every noted uid and every one given. Call holding no lock.
  void look_up_noted(const std::vector<std::uint32_t>& also = {});
  // The kept name, or the database's answer now when none is kept or it is due. Call holding no
  // lock (the commands that name port holders and refuse stops).
  std::optional<std::string> name(std::uint32_t uid);
  // Whether a uid is noted and waits for `look_up_noted`.
  bool noted(std::uint32_t uid) const;

 private:
  struct Entry {
    std::optional<std::string> name;
    std::chrono::steady_clock::time_point looked_up;
    std::chrono::steady_clock::time_point asked;
  };
  bool due(const Entry& e, std::chrono::steady_clock::time_point now) const;
  void store(std::uint32_t uid, std::optional<std::string> name);

  Lookup lookup_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, Entry> entries_;
  std::set<std::uint32_t> noted_;
};

using AccountNameCacheHolder = std::shared_ptr<AccountNameCache>;

}  // namespace brevolin
