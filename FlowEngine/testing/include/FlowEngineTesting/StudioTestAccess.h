#pragma once
// What the tests reach inside the studio for: installing the session and take that preparation
// and start_take create, and reading the state the tools leave behind.

#include <memory>
#include <optional>

#include "FlowEngine/Studio.h"

namespace clipmoor {

struct StudioTestAccess {
    static void setSession(Studio& studio, StudioSession session) { studio.setSession(std::move(session)); }
    static void setTake(Studio& studio, std::optional<ActiveTake> take) { studio.setTake(std::move(take)); }
    static void setOwner(Studio& studio, std::optional<SessionOwner> owner) {
        studio.setOwner(std::move(owner));
    }
    static std::optional<SessionOwner> owner(const Studio& studio) { return studio.currentOwner(); }
    static TakeBuilder* builder(Studio& studio) { return studio.take_ ? &studio.take_->builder : nullptr; }
    static bool hasTake(const Studio& studio) { return studio.take_.has_value(); }
    static bool hasSession(const Studio& studio) { return studio.session_.has_value(); }
    static const std::optional<ScreenState>& screen(const Studio& studio) { return studio.screen_; }
    static std::int64_t screenNumber(const Studio& studio) { return studio.screenNumber_; }
    static bool keyboardStuck(const Studio& studio) { return studio.keyboardStuck_; }
    static std::size_t waitingAtGate(const Studio& studio) { return studio.gate_.waiting(); }
    static JSONValue formattedScreen(const Studio& studio) { return studio.formattedScreen(); }
    static ScreenState settle(Studio& studio, AppDriver& driver, Studio::Seconds timeout,
                              std::optional<Studio::Seconds> stable) {
        return studio.settle(driver, std::nullopt, timeout, stable);
    }
    static ElementSelector flowSelector(const UIElement& element, const ScreenState& screen) {
        return Studio::flowSelector(element, screen);
    }
    // A running take on the session's target, started at the clock's current time.
    static ActiveTake take(std::uint64_t t0, TargetKind kind = TargetKind::ios,
                           std::shared_ptr<TakeRecorder> recorder = nullptr);
};

}  // namespace clipmoor
