#pragma once
// The two permissions filming a desktop app needs, live, as the welcome window's last step and the
// General settings tab show them: each row granted or missing, with what is missing in words. The
// probes (which may switch the desktop's accessibility on and wait for it) run on a worker, once a
// second while the list is shown and never twice at once; the rows change on the main thread.
//
// "Open Settings…" reports a usage event, then asks for the permission (switching accessibility on
// where the desktop allows it). What no request can mend (no Composite or XTEST extension, a Wayland
// session, no display or accessibility bus) opens the documentation page on setting the desktop up.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/doctor/FilmingPermissions.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/process/Blocking.h"
#include "DemoCore/time/Lifetime.h"
#include "DemoCore/time/MainThread.h"
#include "DemoCore/time/Observers.h"
#include "DemoCore/time/RepeatingTimer.h"

namespace clipmoor {

enum class Permission { accessibility, screenRecording };

namespace json {
// The names in usage events, and in what a desktop gap takes away (`permissionsLost`).
template <>
struct EnumStrings<Permission> {
    static constexpr std::array<std::pair<Permission, std::string_view>, 2> values{{
        {Permission::accessibility, "accessibility"},
        {Permission::screenRecording, "screen_recording"},
    }};
};
}  // namespace json

struct PermissionRow {
    Permission permission = Permission::accessibility;
    bool granted = false;
    // What keeps it from being granted, a sentence per cause; empty when granted.
    std::string missing;
    // Whether "Open Settings…" leads to the documentation, since no request can grant it.
    bool opensDocs = false;
    friend bool operator==(const PermissionRow&, const PermissionRow&) = default;
};

// The rows for what the desktop lacks.
std::vector<PermissionRow> permissionRows(const std::vector<DesktopGap>& gaps);

// Main thread only; everything in the environment outlives the list.
class PermissionList {
  public:
    static constexpr std::chrono::seconds refreshInterval{1};

    struct Environment {
        MacPermissions& permissions;
        BlockingPool& pool;
        MainExecutor& main;
        Scheduler& scheduler;
        // Sends "permission_requested" with the permission and the list's origin.
        std::function<void(Permission permission, std::string_view from)> trackRequest;
        std::function<void(const std::string& address)> openURL;
        // "onboarding" or "settings".
        std::string from;
        // Where a desktop that cannot grant a permission is mended.
        std::string docsURL;
    };

    explicit PermissionList(Environment environment);

    // Probes now and every second until hidden.
    void shown();
    void hidden() { refresh_.stop(); }

    // In order (accessibility, screen recording); empty until the first probe has answered.
    const std::vector<PermissionRow>& rows() const { return rows_; }

    void openSettings(Permission permission);

    [[nodiscard]] Observers::Subscription observe(std::function<void()> observer) {
        return observers_.observe(std::move(observer));
    }

  private:
    // Runs `ask` (may be empty) and then the probe on a worker; a plain probe while another is
    // under way waits for it.
    void probe(std::function<void()> ask = {});
    void apply(std::uint64_t sequence, std::vector<PermissionRow> rows);

    Environment e_;
    std::vector<PermissionRow> rows_;
    int inFlight_ = 0;
    bool probeAgain_ = false;
    std::uint64_t sent_ = 0;
    std::uint64_t applied_ = 0;
    Observers observers_;
    RepeatingTimer refresh_;
    Lifetime<PermissionList> alive_;
};

}  // namespace clipmoor
