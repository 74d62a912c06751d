#pragma once
// The welcome window's three steps (what the app does, connecting an agent, the two permissions)
// and its button bar: Back on every step but the first, Skip on every step but the first and the
// last, and the main button, which on the last step records that onboarding is done and closes the
// window. Each view of a step and each press is reported as an "onboarding_step" usage event.
//
// Main thread only. The step lives with the window: a window opened again starts over.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "DemoCore/json/EnumTexts.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/time/Observers.h"
#include "Identity/UserDefaults.h"

namespace clipmoor {

enum class OnboardingStep { welcome = 0, agent = 1, permissions = 2 };

namespace json {
// The steps' names in usage events.
template <>
struct EnumStrings<OnboardingStep> {
    static constexpr std::array<std::pair<OnboardingStep, std::string_view>, 3> values{{
        {OnboardingStep::welcome, "welcome"},
        {OnboardingStep::agent, "agent"},
        {OnboardingStep::permissions, "permissions"},
    }};
};
}  // namespace json

class Onboarding {
  public:
    static constexpr std::string_view windowID = "welcome";
    static constexpr std::string_view completedKey = "OnboardingCompleted";
    // A step to open on, for looking at one step while developing; the app never writes it.
    static constexpr std::string_view debugStepKey = "DebugOnboardingStep";

    static constexpr std::array<OnboardingStep, 3> steps{OnboardingStep::welcome, OnboardingStep::agent,
                                                         OnboardingStep::permissions};
    static constexpr json::EnumTexts<OnboardingStep, 3> titles{{
        {OnboardingStep::welcome, "Welcome"},
        {OnboardingStep::agent, "Connect"},
        {OnboardingStep::permissions, "Permissions"},
    }};
    static constexpr json::EnumTexts<OnboardingStep, 3> mainButtonTitles{{
        {OnboardingStep::welcome, "Get Started"},
        {OnboardingStep::agent, "Continue"},
        {OnboardingStep::permissions, "Start Using Clipmoor"},
    }};

    struct Environment {
        UserDefaults& defaults;
        // Sends the usage event: the step, the action ("viewed", "back", "skipped", "completed") and
        // whether this is the step's first view on this machine.
        std::function<void(OnboardingStep step, std::string_view action, bool isFirst)> track;
        // True only the first time the key is marked (telemetry's record of firsts).
        std::function<bool(const std::string& key)> markFirst;
        // Closes the welcome window.
        std::function<void()> close;
    };

    // Opens on the step "DebugOnboardingStep" names (0 to 2), else on the welcome step.
    explicit Onboarding(Environment environment);

    // The window came on screen: reports the view of the step shown.
    void shown();

    OnboardingStep step() const { return step_; }
    bool showsBack() const { return step_ != steps.front(); }
    bool showsSkip() const { return step_ != steps.front() && step_ != steps.back(); }
    std::string_view mainButtonTitle() const { return json::textOf(mainButtonTitles, step_); }
    // "Step 2 of 3: Connect".
    std::string indicatorLabel() const;

    void back();
    void skip();
    // The main button: the next step, or on the last one the end of onboarding.
    void advance();

    // Whether the user finished onboarding (the main window opens it at launch until then).
    static bool completed(const UserDefaults& defaults);

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    void track(std::string_view action);
    void moveTo(OnboardingStep step);

    Environment e_;
    OnboardingStep step_ = OnboardingStep::welcome;
    Observers observers_;
};

}  // namespace clipmoor
