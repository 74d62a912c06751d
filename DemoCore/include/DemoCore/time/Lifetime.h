#pragma once
// The one pattern for a callback that may outlive its owner: the owner keeps a Lifetime as its
// last member; a closure posted to the main thread, a timer or another thread's answer captures
// `weak()` (or is wrapped by `guard()`) and reaches the owner only through `lock()`. Once the owner
// is destroyed the token is dead and the callback does nothing.
//
// The token is checked and used on the owner's thread (the main thread), where the owner is also
// destroyed, so it cannot die between the check and the call. A callback on another thread must
// post to the owner's thread first.

#include <memory>
#include <utility>

namespace clipmoor {

template <class Owner>
class Lifetime {
  public:
    explicit Lifetime(Owner* owner) : token_(std::make_shared<Owner*>(owner)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    class Weak {
      public:
        // The owner while it lives, else null.
        Owner* lock() const {
            const std::shared_ptr<Owner*> alive = token_.lock();
            return alive ? *alive : nullptr;
        }

      private:
        friend class Lifetime;
        explicit Weak(std::weak_ptr<Owner*> token) : token_(std::move(token)) {}
        std::weak_ptr<Owner*> token_;
    };

    Weak weak() const { return Weak(token_); }

    // A closure that calls `work(owner, arguments...)` while the owner lives and does nothing after.
    template <class F>
    auto guard(F work) const {
        return [token = weak(), work = std::move(work)](auto&&... arguments) {
            if (Owner* owner = token.lock())
                work(*owner, std::forward<decltype(arguments)>(arguments)...);
        };
    }

  private:
    std::shared_ptr<Owner*> token_;
};

}  // namespace clipmoor
