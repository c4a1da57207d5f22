#pragma once

#include <atomic>
#include <utility>

namespace zarnek {

// A lock that is only ever tried, never waited for. Unlike std::mutex it may be released on
// another thread than the one that took it: an action takes it on the server's thread and
// releases it when its work ends on a worker thread.
class TryLock {
 public:
  // Proof of holding the lock; releases it when destroyed, on every way out.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    explicit operator bool() const { return lock_ != nullptr; }

   private:
    friend class TryLock;
    explicit Hold(TryLock* lock) : lock_(lock) {}
    void release() {
      if (lock_ != nullptr)
        std::exchange(lock_, nullptr)->held_.store(false, std::memory_order_release);
    }
    TryLock* lock_ = nullptr;
  };

  // An empty Hold when another holder has the lock.
  Hold tryLock() {
    if (held_.exchange(true, std::memory_order_acquire)) return Hold{};
    return Hold{this};
  }

 private:
  std::atomic<bool> held_{false};
};

}  // namespace zarnek
