// A record shared between the sampler state and the network poller: reference-counted, with a
// mutex of its own. Writers move a finished value in; readers copy it out.
#pragma once

#include <memory>
#include <mutex>

namespace brevolin {

template <typename T>
class SharedHolder {
 public:
  SharedHolder() = default;
  explicit SharedHolder(T initial) : value_(std::move(initial)) {}

  void replace(T next) {
    std::lock_guard lock(mutex_);
    value_ = std::move(next);
  }
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

template <typename T>
using SharedHolderRef = std::shared_ptr<SharedHolder<T>>;

}  // namespace brevolin
