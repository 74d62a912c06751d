#include "MacDriver/MacChecks.h"

#include <string>
#include <vector>

namespace clipmoor::MacChecks {
namespace {

// The guidance sentences for a fixed pair of flags.
class FixedPermissions final : public MacPermissions {
  public:
    FixedPermissions(bool accessibility, bool screenRecording)
        : accessibility_(accessibility), screenRecording_(screenRecording) {}
    bool accessibilityGranted() override { return accessibility_; }
    bool screenRecordingGranted() override { return screenRecording_; }

  private:
    bool accessibility_;
    bool screenRecording_;
};

}  // namespace

std::optional<ToolError> permissionError(bool accessibility, bool screenRecording) {
    std::vector<std::string> missing, labels;
    std::vector<FixStep> fix;
    if (!accessibility) {
        missing.emplace_back("accessibility");
        labels.emplace_back("Accessibility");
        fix.push_back(FixStep::openURL(
            "Open Privacy & Security > Accessibility for the user.",
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    }
    if (!screenRecording) {
        missing.emplace_back("screen_recording");
        labels.emplace_back("Screen & System Audio Recording");
        fix.push_back(FixStep::openURL(
            "Open Privacy & Security > Screen & System Audio Recording for the user.",
            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"));
    }
    if (missing.empty())
        return std::nullopt;
    std::string joined;
    for (const std::string& label : labels)
        joined += (joined.empty() ? "" : " and ") + label;
    std::string guidance;
    for (const std::string& text : FixedPermissions(accessibility, screenRecording).missingPermissionTexts())
        guidance += (guidance.empty() ? "" : " ") + text;
    fix.push_back(
        FixStep::askUser("Ask the user to turn on Clipmoor under " + joined +
                         " (if macOS asks to quit and reopen Clipmoor, they click Quit & Reopen), then "
                         "tell you."));
    fix.push_back(
        FixStep::toolCall("Check again (no need to wait for a prompt: doctor reads the current state).",
                          "doctor", JSONValue::object({{"platform", JSONValue("macos")}})));
    JSONValue::Array names;
    for (const std::string& name : missing)
        names.emplace_back(name);
    ToolError::Advice advice;
    advice.fix = std::move(fix);
    advice.retryable = true;
    advice.needsUser = true;
    advice.tellUser =
        "macOS needs your OK once: in System Settings > Privacy & Security (I've opened it), turn on "
        "Clipmoor under " +
        joined + ", then tell me.";
    advice.details = JSONValue::object({{"missing", JSONValue(std::move(names))}});
    return ToolError("permission_missing",
                     std::string("Clipmoor is missing the macOS permission") +
                         (missing.size() > 1 ? "s" : "") + " " + joined + ". " + guidance,
                     std::move(advice));
}

std::optional<ToolError> currentPermissionError(MacPermissions& permissions) {
    return permissionError(permissions.accessibilityGranted(), permissions.screenRecordingGranted());
}

DoctorCheck permissionsCheck(MacPermissions& permissions) {
    if (std::optional<ToolError> error = currentPermissionError(permissions))
        return DoctorCheck::failing("permissions", "Accessibility and Screen Recording", std::move(*error),
                                    false);
    return DoctorCheck{"permissions", "Accessibility and Screen Recording", DoctorCheck::Status::ok,
                       "Both granted.", std::nullopt};
}

DoctorCheck displaysCheck(std::size_t displays) {
    if (displays < 2)
        return DoctorCheck{"displays", "Displays", DoctorCheck::Status::ok, "One display.", std::nullopt};
    ToolError error(
        "multiple_displays",
        std::to_string(displays) +
            " displays: Clipmoor places and films the app on the main display (the one with the menu bar).");
    return DoctorCheck::failing("displays", "Displays", std::move(error), true);
}

}  // namespace clipmoor::MacChecks
