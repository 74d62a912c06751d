/*
 * Turns desktop gaps into what the user and the calling tool get to read: one permission error
 * with repair steps, and the doctor's checks for permissions and displays. Each gap adds its lost
 * permissions, its cause, its text and its remedy to a single error, so the user hears about
 * everything at once. The permissions check wraps that same error, which keeps the doctor and the
 * other callers in agreement.
 */
#include "MacDriver/MacChecks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DemoCore/tools/ToolNames.h"

namespace clipmoor::MacChecks {
namespace {

// Shared by the XTEST and Composite remedies. permissionError recognises repeated steps by equal
// command text, so both must use this one string.
const std::string extensionsCheck = "xdpyinfo -queryExtensions | grep -E 'XTEST|Composite'";

std::string extensionRemedy(const std::string& name) {
    return name + " is on unless the X server was started with `-extension " + name +
           "` or xorg.conf turns it off (Section \"Extensions\", Option \"" + name +
           "\" \"Disable\"): remove that and restart the X session.";
}

// The steps that mend one gap, and the sentence the user hears about it.
struct Remedy {
    std::vector<FixStep> fix;
    std::string tellUser;
};

// The steps run in the order listed, such as installing the bus before starting it. Each tellUser
// sentence must make sense alone and also after another one, since permissionError joins them.
Remedy remedyFor(DesktopGap gap) {
    switch (gap) {
        case DesktopGap::wayland:
            return {
                {FixStep::askUser("Ask the user to log out, choose an X11 (Xorg) session at the login screen "
                                  "(for GNOME: \"GNOME on Xorg\"), log in and start Clipmoor there, then "
                                  "tell you.")},
                "Clipmoor films apps in an X11 session only, and this one runs Wayland. Please log out, "
                "choose an Xorg session at the login screen (for GNOME, \"GNOME on Xorg\"), log back in and "
                "tell me."};
        case DesktopGap::noDisplay:
            return {
                {FixStep::shell("See which X display this session names.", "echo \"$DISPLAY\""),
                 FixStep::askUser("Ask the user to start Clipmoor from their X11 desktop session (not over "
                                  "SSH or from a text console), then tell you.")},
                "Clipmoor sees no X display. Please start Clipmoor from your X11 desktop session (not "
                "over SSH or from a text console), then tell me."};
        case DesktopGap::noAccessibilityBus:
            return {
                {FixStep::shell("Install the accessibility bus.", "sudo apt-get install -y at-spi2-core",
                                true),
                 FixStep::shell("Start it: the session's D-Bus starts the bus when asked for its address.",
                                "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                                "org.a11y.Bus.GetAddress")},
                "Clipmoor needs the desktop's accessibility bus (the at-spi2-core package) to read the "
                "app. Please install it with sudo apt-get install at-spi2-core (or let me run it and "
                "enter your password), then tell me."};
        case DesktopGap::accessibilityOff:
            return {{FixStep::shell("Turn the desktop's accessibility setting on.",
                                    "gsettings set org.gnome.desktop.interface toolkit-accessibility true")},
                    "Your desktop keeps accessibility switched off. Please turn it on in your desktop "
                    "settings (Accessibility), or let me run gsettings set org.gnome.desktop.interface "
                    "toolkit-accessibility true, then tell me."};
        case DesktopGap::noXTest:
            return {
                {FixStep::shell("Check the X server's extensions.", extensionsCheck),
                 FixStep::info(extensionRemedy("XTEST"))},
                "Your X server runs without the XTEST extension, which Clipmoor needs to click and "
                "type. Please remove what turns it off (-extension XTEST on the X server's command "
                "line, or Option \"XTEST\" \"Disable\" in xorg.conf), restart the X session and tell me."};
        case DesktopGap::noComposite:
            return {{FixStep::shell("Check the X server's extensions.", extensionsCheck),
                     FixStep::info(extensionRemedy("Composite"))},
                    "Your X server runs without the Composite extension, which Clipmoor needs to film the "
                    "window. Please remove what turns it off (-extension Composite on the X server's command "
                    "line, or Option \"Composite\" \"Disable\" in xorg.conf), restart the X session and "
                    "tell me."};
    }
    // Reached only by a value outside the listed enumerators; it adds no steps and no sentence.
    return {};
}

}  // namespace

// Builds one error for all gaps, or nothing when there are none. The order of the gaps sets the
// order of causes, guidance and steps, while the permission names are sorted.
std::optional<ToolError> permissionError(const std::vector<DesktopGap>& gaps) {
    if (gaps.empty())
        return std::nullopt;
    std::vector<std::string> missing;
    JSONValue::Array causes;
    std::vector<FixStep> fix;
    std::string guidance, tellUser;
    for (DesktopGap gap : gaps) {
        // Two gaps may cost the same permission: it is named once here, while causes below keeps
        // an entry for every gap.
        for (const std::string& permission : permissionsLost(gap))
            if (std::find(missing.begin(), missing.end(), permission) == missing.end())
                missing.push_back(permission);
        causes.emplace_back(gapName(gap));
        // The leading space separates each text from the full stop or the text before it in the
        // final message.
        guidance += " " + gapText(gap);
        Remedy remedy = remedyFor(gap);
        for (FixStep& step : remedy.fix) {
            // The extension check serves XTEST and Composite alike: listed once.
            const bool listed = std::any_of(fix.begin(), fix.end(), [&](const FixStep& earlier) {
                // A step without a command never matches, so advice in words is kept each time.
                // For missing XTEST and Composite the list becomes one extension check, both
                // remedies and then the doctor call.
                return earlier.command && earlier.command == step.command;
            });
            if (!listed)
                fix.push_back(std::move(step));
        }
        tellUser += (tellUser.empty() ? "" : " ") + remedy.tellUser;
    }
    // Makes the message and the details independent of the order in which gaps were found.
    std::sort(missing.begin(), missing.end());
    std::string joined;
    JSONValue::Array names;
    for (const std::string& name : missing) {
        // Every name other than "accessibility" is shown as Screen Recording, so a third kind of
        // permission would need its own wording here.
        joined += (joined.empty() ? "" : " and ") +
                  std::string(name == "accessibility" ? "Accessibility" : "Screen Recording");
        names.emplace_back(name);
    }
    // Added after the loop so that checking again comes last, once all repairs are done.
    fix.push_back(FixStep::toolCall("Check again (doctor reads the current state).",
                                    std::string(tools::name(ToolId::doctor)),
                                    JSONValue::object({{"platform", JSONValue("macos")}})));
    ToolError::Advice advice;
    advice.fix = std::move(fix);
    advice.retryable = true;
    advice.needsUser = true;
    // tellUser, like fix, names and causes, is moved away here and must not be read afterwards;
    // missing and joined stay intact for the message below.
    advice.tellUser = std::move(tellUser);
    advice.details = JSONValue::object(
        {{"missing", JSONValue(std::move(names))}, {"causes", JSONValue(std::move(causes))}});
    return ToolError("permission_missing",
                     std::string("Clipmoor is missing the desktop permission") +
                         (missing.size() > 1 ? "s" : "") + " " + joined + "." + guidance,
                     std::move(advice));
}

// Asks for the gaps anew on each call, so a repair shows up at once. Where the gaps come from
// DesktopPermissions, this can switch accessibility on and wait for it.
std::optional<ToolError> currentPermissionError(MacPermissions& permissions) {
    return permissionError(permissions.gaps());
}

DoctorCheck permissionsCheck(MacPermissions& permissions) {
    // The doctor's entry carries the complete error, including its repair steps, instead of a
    // summary.
    if (std::optional<ToolError> error = currentPermissionError(permissions))
        return DoctorCheck::failing("permissions", "Accessibility and Screen Recording", std::move(*error),
                                    false);
    return DoctorCheck{"permissions", "Accessibility and Screen Recording", DoctorCheck::Status::ok,
                       "Both granted.", std::nullopt};
}

// Takes the count as an argument. Zero gives a skipped check, one gives ok, and two or more give
// an entry that explains which monitor is used.
DoctorCheck displaysCheck(std::size_t displays) {
    // displayCount in MacEnvironment also answers 0 when the connection to X fails, so zero does
    // not prove that no monitor is attached.
    if (displays == 0)
        return DoctorCheck{"displays", "Displays", DoctorCheck::Status::skip, gapText(DesktopGap::noDisplay),
                           std::nullopt};
    if (displays < 2)
        return DoctorCheck{"displays", "Displays", DoctorCheck::Status::ok, "One display.", std::nullopt};
    ToolError error("multiple_displays",
                    std::to_string(displays) +
                        " displays: Clipmoor places and films the app on the primary monitor (the one your "
                        "desktop settings mark as primary).");
    return DoctorCheck::failing("displays", "Displays", std::move(error), true);
}

}  // namespace clipmoor::MacChecks
