#pragma once
// How a main-thread model tells its views that it changed: the model keeps an `Observers` list,
// assigns its fields through `assignChanged` (which notifies only when the value really differs),
// and a view keeps the `Subscription` that `observe` hands back. Dropping the subscription removes
// the observer, so a view that closes before its model is never called again.
//
// Confined to the owner's thread (the main thread), like the models themselves.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clipmoor {

class Observers {
  public:
    // Removes its observer when destroyed or reset. Movable; may outlive the list.
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription() = default;
        void reset() { slot_.reset(); }
        explicit operator bool() const { return slot_ != nullptr; }

      private:
        friend class Observers;
        explicit Subscription(std::shared_ptr<std::function<void()>> slot) : slot_(std::move(slot)) {}
        std::shared_ptr<std::function<void()>> slot_;
    };

    [[nodiscard]] Subscription observe(std::function<void()> observer) {
        auto slot = std::make_shared<std::function<void()>>(std::move(observer));
        slots_.push_back(slot);
        return Subscription(std::move(slot));
    }

    // Calls every live observer once, in subscription order. An observer may subscribe or drop
    // subscriptions while it runs: new ones wait for the next notification, dropped ones are skipped.
    void notify() {
        std::vector<std::weak_ptr<std::function<void()>>> current = slots_;
        for (const auto& weak : current)
            if (const auto slot = weak.lock())
                (*slot)();
        std::erase_if(slots_, [](const auto& weak) { return weak.expired(); });
    }

  private:
    std::vector<std::weak_ptr<std::function<void()>>> slots_;
};

// Assigns `value` to `field` and notifies only when they differ (arrays compare element-wise).
template <class T, class U>
bool assignChanged(T& field, U&& value, Observers& observers) {
    if (field == value)
        return false;
    field = std::forward<U>(value);
    observers.notify();
    return true;
}

}  // namespace clipmoor
