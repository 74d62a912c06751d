/*
 * Tracks how far each take's card has faded into or out of its hover look, as a value from 0 to 1
 * per take id. setHovered starts the fades and schedules tick, which drops finished ones, calls
 * the change callback and schedules itself again while something still moves. amount works from
 * the clock on every call, so a late tick makes a fade coarser but not longer.
 */
#include "AppViews/library/CardHover.h"

#include <algorithm>

namespace clipmoor {

CardHover::CardHover(Scheduler& scheduler, bool reduceMotion, std::function<void()> changed)
    : scheduler_(scheduler), reduceMotion_(reduceMotion), changed_(std::move(changed)) {}

double CardHover::progress(const Fade& fade) const {
    if (reduceMotion_)
        return fade.to;
    const double t = std::clamp(std::chrono::duration<double>(scheduler_.monotonic() - fade.start) /
                                    std::chrono::duration<double>(duration),
                                0.0, 1.0);
    // Fast at first, then settling: half the time (t = 0.5) gives 1 - 0.25 = 0.75 of the way.
    const double eased = 1 - (1 - t) * (1 - t);
    return fade.from + (fade.to - fade.from) * eased;
}

double CardHover::amount(const std::string& takeId) const {
    const auto found = fades_.find(takeId);
    return found == fades_.end() ? 0.0 : progress(found->second);
}

void CardHover::setHovered(const std::string& takeId) {
    if (takeId == hovered_)
        return;
    const auto now = scheduler_.monotonic();
    if (reduceMotion_) {
        fades_.clear();
        if (!takeId.empty())
            fades_[takeId] = Fade{1.0, 1.0, now};
        hovered_ = takeId;
        changed_();
        return;
    }
    // A card half-way through its fade turns back from where it is.
    if (!hovered_.empty())
        fades_[hovered_] = Fade{amount(hovered_), 0.0, now};
    // The old amount is read before the entry is replaced: a card still fading out starts from its
    // present value, an unknown one from 0.
    if (!takeId.empty())
        fades_[takeId] = Fade{amount(takeId), 1.0, now};
    hovered_ = takeId;
    changed_();
    // One chain of ticks serves every fade; a fade started while it runs is picked up by the next
    // tick.
    if (!ticking_) {
        ticking_ = true;
        scheduler_.after(frame, lifetime_.guard([](CardHover& self) { self.tick(); }));
    }
}

void CardHover::tick() {
    ticking_ = false;
    const auto now = scheduler_.monotonic();
    // Settled cards that rest are forgotten; the hovered one keeps its full look.
    std::erase_if(fades_, [&](const auto& entry) {
        return entry.second.to == 0.0 && now - entry.second.start >= duration;
    });
    const bool moving = std::any_of(fades_.begin(), fades_.end(),
                                    [&](const auto& entry) { return now - entry.second.start < duration; });
    changed_();
    if (moving) {
        ticking_ = true;
        scheduler_.after(frame, lifetime_.guard([](CardHover& self) { self.tick(); }));
    }
}

}  // namespace clipmoor
