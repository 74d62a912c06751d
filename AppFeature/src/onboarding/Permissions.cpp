#include "AppFeature/onboarding/Permissions.h"

#include <algorithm>
#include <memory>

#include "DemoCore/text/Excerpt.h"

namespace clipmoor {
namespace {

bool takesAway(DesktopGap gap, Permission permission) {
    const std::vector<std::string> lost = permissionsLost(gap);
    return std::find(lost.begin(), lost.end(), json::toString(permission)) != lost.end();
}

// Never an old "Allowed" after a check that failed.
std::vector<PermissionRow> uncheckedRows(std::string_view error) {
    std::vector<PermissionRow> rows = permissionRows({});
    for (PermissionRow& row : rows)
        row = PermissionRow{row.permission, false, "Clipmoor could not check it: " + excerpt(error), true};
    return rows;
}

}  // namespace

std::vector<PermissionRow> permissionRows(const std::vector<DesktopGap>& gaps) {
    std::vector<PermissionRow> rows;
    for (Permission permission : {Permission::accessibility, Permission::screenRecording}) {
        PermissionRow row{permission, true, "", false};
        for (DesktopGap gap : gaps) {
            if (!takesAway(gap, permission))
                continue;
            row.granted = false;
            row.missing += (row.missing.empty() ? "" : " ") + gapText(gap);
            // Only a bus that keeps accessibility off may still switch it on when asked.
            if (gap != DesktopGap::accessibilityOff)
                row.opensDocs = true;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

PermissionList::PermissionList(Environment environment)
    : e_(std::move(environment)), refresh_(e_.scheduler), alive_(this) {}

void PermissionList::shown() {
    probe();
    refresh_.start(refreshInterval, [this] { probe(); });
}

void PermissionList::openSettings(Permission permission) {
    if (e_.trackRequest)
        e_.trackRequest(permission, e_.from);
    const auto row = std::find_if(rows_.begin(), rows_.end(), [permission](const PermissionRow& r) {
        return r.permission == permission;
    });
    if (row != rows_.end() && row->opensDocs && e_.openURL)
        e_.openURL(e_.docsURL);
    MacPermissions& permissions = e_.permissions;
    probe([&permissions] { permissions.request(); });
}

void PermissionList::probe(std::function<void()> ask) {
    // A tick during a probe probes again once it answers: the running one may have looked before
    // the change the tick is there to catch.
    if (inFlight_ > 0 && !ask) {
        probeAgain_ = true;
        return;
    }
    ++inFlight_;
    const std::uint64_t sequence = ++sent_;
    MacPermissions& permissions = e_.permissions;
    MainExecutor& main = e_.main;
    auto answer = [&main, weak = alive_.weak(), sequence](std::vector<PermissionRow> rows) {
        main.post([weak, sequence, rows = std::move(rows)]() mutable {
            if (PermissionList* self = weak.lock())
                self->apply(sequence, std::move(rows));
        });
    };
    const bool queued = e_.pool.post([&permissions, ask = std::move(ask), answer] {
        try {
            if (ask)
                ask();
            answer(permissionRows(permissions.gaps()));
        } catch (const std::exception& error) {
            answer(uncheckedRows(error.what()));
        } catch (...) {
            answer(uncheckedRows("unknown error"));
        }
    });
    if (!queued)
        --inFlight_;
}

void PermissionList::apply(std::uint64_t sequence, std::vector<PermissionRow> rows) {
    --inFlight_;
    // Probes on several workers may answer out of order: an older answer never replaces a newer one.
    if (sequence > applied_) {
        applied_ = sequence;
        assignChanged(rows_, std::move(rows), observers_);
    }
    if (inFlight_ == 0 && probeAgain_) {
        probeAgain_ = false;
        probe();
    }
}

}  // namespace clipmoor
