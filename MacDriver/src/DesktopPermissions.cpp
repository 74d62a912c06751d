#include "DemoCore/process/Shell.h"
#include "MacDriver/AccessibilityBus.h"
#include "MacDriver/MacPermissions.h"

namespace clipmoor {

bool DesktopPermissions::accessibilityGranted() {
    return probes_.busAnswers() && probes_.busEnabled().value_or(false) && probes_.xtest();
}

bool DesktopPermissions::screenRecordingGranted() {
    return probes_.composite();
}

void DesktopPermissions::request() {
    if (!accessibilityGranted())
        probes_.enable();
}

DesktopPermissions::Probes DesktopPermissions::liveProbes() {
    Probes probes;
    probes.busAnswers = [] { return AccessibilityBus::address().has_value(); };
    probes.busEnabled = [] { return AccessibilityBus::isEnabled(); };
    probes.xtest = [] { return displayHasExtension("XTEST"); };
    probes.composite = [] { return displayHasExtension("Composite"); };
    probes.enable = [] {
        const std::optional<std::string> dbusSend = Shell::find("dbus-send", {"/usr/bin/dbus-send"});
        if (!dbusSend)
            return;
        try {
            Shell::Options options;
            options.timeout = std::chrono::seconds(5);
            Shell::run(*dbusSend,
                       {"--session", "--type=method_call", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                        "string:IsEnabled", "variant:boolean:true"},
                       options);
        } catch (const ToolError&) {
            // Asking never fails the caller: the next read of the permission tells what happened.
        }
    };
    return probes;
}

}  // namespace clipmoor
