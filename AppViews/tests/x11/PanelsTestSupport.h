#pragma once
// The activity, welcome and settings windows' tests: one activity monitor over defaults in a
// temporary folder on a hand-moved clock, the router's reports, usage events kept for reading, and
// desktop permissions the test flips.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QTest>
#include <atomic>

#include "AppFeature/activity/ActivityMonitor.h"
#include "AppTestSupport.h"
#include "AppViews/main/Appearance.h"
#include "AppViews/main/QtMainThread.h"
#include "AppViews/onboarding/WindowServices.h"
#include "AppViewsTestSupport.h"
#include "DemoCore/process/ChildProcess.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Telemetry/InstallState.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

inline ToolActivity started(std::string tool, JSONValue arguments = JSONValue::Object{}) {
    return ToolActivity{ToolActivity::Kind::started, std::move(tool), std::move(arguments), {}, {}};
}

inline ToolActivity finished(std::string tool, JSONValue arguments = JSONValue::Object{},
                             JSONValue result = JSONValue::Object{}) {
    return ToolActivity{
        ToolActivity::Kind::finished, std::move(tool), std::move(arguments), std::move(result), {}};
}

inline ToolActivity failed(std::string tool, std::string hint) {
    return ToolActivity{
        ToolActivity::Kind::finished, std::move(tool), JSONValue::Object{}, {}, std::move(hint)};
}

inline JSONValue with(std::string key, JSONValue value) {
    return JSONValue::object({{std::move(key), std::move(value)}});
}

// Granted or not as the test says; counts the requests. Accessibility is missing as a bus that keeps
// it off (which a request may mend), screen recording as a server without Composite (which none can).
class FlippablePermissions final : public MacPermissions {
  public:
    bool accessibilityGranted() override { return accessibility.load(); }
    bool screenRecordingGranted() override { return screenRecording.load(); }
    void request() override { ++requests; }
    std::vector<DesktopGap> gaps() override {
        std::vector<DesktopGap> found;
        if (!accessibility)
            found.push_back(DesktopGap::accessibilityOff);
        if (!screenRecording)
            found.push_back(DesktopGap::noComposite);
        return found;
    }
    std::atomic<bool> accessibility{false};
    std::atomic<bool> screenRecording{false};
    std::atomic<int> requests{0};
};

// Waits on the Qt event loop (workers answer through it) until `done` holds, at most 5 s.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// A tray watcher on the session bus for the rest of the process, as a desktop panel has. Qt decides
// once per process whether a tray exists, so it is there before the first tray item is made.
inline void startTrayWatcher() {
    static const std::unique_ptr<ChildProcess> watcher = [] {
        auto started = ChildProcess::spawn(
            "/usr/bin/python3", {std::string(CLIPMOOR_SOURCE_DIR) + "/tests/x11/tray-watcher.py"}, {});
        eventually([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.kde.StatusNotifierWatcher"));
        });
        return started;
    }();
}

struct PanelsFixture {
    // Without the tray watcher for a test of a panel that starts after the app.
    explicit PanelsFixture(bool trayWatcher = true) {
        if (trayWatcher)
            startTrayWatcher();
        applyAppearance(Appearance::light);
    }

    // Before the main executor, which hooks the application's quit.
    QApplication& app = application();
    TemporaryFolder folder;
    // A fixed moment, so pictures and relative times do not depend on when the tests run.
    ManualClock clock{SystemTime(std::chrono::seconds(1738576800))};
    QtMainExecutor main;
    BlockingPool pool{2};
    UserDefaults defaults{folder.path() / "defaults.json"};
    ActivityMonitor activity{defaults, clock};
    test::RecordingTelemetry telemetry;
    FlippablePermissions permissions;
    const SiteLinks site = SiteLinks::of("https://clipmoor.example");
    std::filesystem::path server = folder.path() / "Clip moor's $HOME" / "clipmoor-mcp";
    std::vector<std::string> opened;
    WindowServices services{
        .defaults = defaults,
        .main = main,
        .scheduler = clock,
        .pool = pool,
        .activity = activity,
        .permissions = permissions,
        .telemetry = telemetry,
        .markFirst = [this](const std::string& key) { return TelemetryState::markFirst(key, defaults); },
        .serverPath = [this] { return server; },
        .site = site,
        .openURL = [this](const std::string& address) { opened.push_back(address); },
    };

    void record(const std::vector<ToolActivity>& reports) {
        for (const ToolActivity& report : reports)
            activity.record(report);
        QApplication::processEvents();
    }
    // Moves the hand clock and lets the timers it fired draw.
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        QApplication::processEvents();
    }
    // The events of one name, as "key=value" lines of their properties.
    std::vector<std::string> events(const std::string& name) const {
        std::vector<std::string> out;
        for (const TelemetryEvent& event : telemetry.events()) {
            if (event.name != name)
                continue;
            std::string line;
            for (const auto& [key, value] : event.properties)
                line += (line.empty() ? "" : " ") + key + "=" + value.encode();
            out.push_back(line);
        }
        return out;
    }
};

// The text of the child label of that object name.
inline QString labelText(const QWidget& parent, const char* name) {
    const auto* label = parent.findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromUtf8(name));
}

// The child of that object name as the view it is (these views carry no meta-object of their own,
// so findChild cannot tell them by type).
template <class View>
View* named(const QWidget& parent, const char* name) {
    return static_cast<View*>(parent.findChild<QWidget*>(QString::fromUtf8(name)));
}

// Saves <build>/screenshots/AppViews/<area>/<name>.png.
inline void areaShot(QWidget& widget, const std::string& area, const std::string& name) {
    screenshot(widget, area + "/" + name);
}

}  // namespace clipmoor::testing
