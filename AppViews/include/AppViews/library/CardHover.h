#pragma once
// Which take card the pointer is over, and how far each card's hover look has come: entering or
// leaving a card eases its border and shadow over 0.15 s (ease-out), on the injected scheduler so
// tests move the time by hand. With reduced motion the look changes at once.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"

namespace clipmoor {

class CardHover {
  public:
    static constexpr std::chrono::milliseconds duration{150};
    static constexpr std::chrono::milliseconds frame{16};

    // `changed` runs whenever a card's look moved (the view repaints).
    CardHover(Scheduler& scheduler, bool reduceMotion, std::function<void()> changed);

    // The card under the pointer by take id; empty when the pointer is over none.
    void setHovered(const std::string& takeId);
    const std::string& hovered() const { return hovered_; }
    // 0 (resting) to 1 (hovered), eased.
    double amount(const std::string& takeId) const;

  private:
    struct Fade {
        double from = 0;
        double to = 0;
        std::chrono::nanoseconds start{};
    };
    double progress(const Fade& fade) const;
    void tick();

    Scheduler& scheduler_;
    bool reduceMotion_;
    std::function<void()> changed_;
    std::string hovered_;
    std::map<std::string, Fade> fades_;
    bool ticking_ = false;
    Lifetime<CardHover> lifetime_{this};
};

}  // namespace clipmoor
