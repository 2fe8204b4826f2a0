// What other local users are sent of the page's files is paced. Without the key they can do
// nothing with the page, yet asking for the script bundle again and again on many connections
// would keep the main loop writing for them while the user's own calls wait. Together they get
// one budget of bytes a second (a burst first, so that a page still loads at once); an answer
// that finds the budget spent waits its turn with its connection paused, and the peers that wait
// take turns. The program's own user is never held back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace brevolin {

struct PaceRate {
  double bytes_per_second;
  double burst;  // what may go at once after a quiet time
};

template <class T>
class AssetPacer {
 public:
  AssetPacer(std::int64_t own, PaceRate rate) : own_(own), rate_(rate), balance_(rate.burst) {}

  // Whether `peer`'s answer of `cost` bytes goes out `now` (seconds on a steady clock); charged
  // when it does. Once anything waits, every other user's answer queues behind it.
  bool admit(std::int64_t peer, double cost, double now) {
    if (peer == own_) return true;
    refill(now);
    if (waiting_ > 0 || balance_ <= 0) return false;
    balance_ -= cost;
    return true;
  }

  void wait(std::int64_t peer, T item, double cost) {
    queues_[peer].emplace_back(std::move(item), cost);
    ++waiting_;
  }

  // The next waiting answer whose turn has come by `now`, charged; the peers take turns.
  std::optional<T> next(double now) {
    refill(now);
    if (waiting_ == 0 || balance_ <= 0) return std::nullopt;
    auto it = queues_.upper_bound(last_peer_);
    if (it == queues_.end()) it = queues_.begin();
    auto [item, cost] = std::move(it->second.front());
    it->second.pop_front();
    last_peer_ = it->first;
    if (it->second.empty()) queues_.erase(it);
    --waiting_;
    balance_ -= cost;
    return std::move(item);
  }

  // Gives back what an answer taken from next() was charged, when it was not sent after all.
  void refund(double cost) { balance_ = std::min(rate_.burst, balance_ + cost); }

  // Seconds from `now` until next() has something; none while nothing waits.
  std::optional<double> next_in(double now) const {
    if (waiting_ == 0) return std::nullopt;
    double balance = std::min(rate_.burst, balance_ + (now - last_) * rate_.bytes_per_second);
    return balance > 0 ? 0.0 : -balance / rate_.bytes_per_second;
  }

  std::size_t waiting() const { return waiting_; }

  // Everything still waiting, taken out uncharged (when the server stops).
  std::vector<T> take_all() {
    std::vector<T> all;
    for (auto& [peer, queue] : queues_)
      for (auto& entry : queue) all.push_back(std::move(entry.first));
    queues_.clear();
    waiting_ = 0;
    return all;
  }

 private:
  void refill(double now) {
    if (now > last_)
      balance_ = std::min(rate_.burst, balance_ + (now - last_) * rate_.bytes_per_second);
    last_ = std::max(last_, now);
  }

  std::int64_t own_;
  PaceRate rate_;
  double balance_;
  double last_ = 0;
  std::int64_t last_peer_ = INT64_MIN;
  std::map<std::int64_t, std::deque<std::pair<T, double>>> queues_;
  std::size_t waiting_ = 0;
};

}  // namespace brevolin
