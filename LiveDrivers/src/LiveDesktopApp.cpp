/*
 * Launches a desktop app and wraps it as a DesktopApp that the drivers can film and control. The
 * launcher turns a DesktopLaunch into a MacLaunchRequest, starts the target and, for a tray app,
 * presses its panel open before handing the app back. From then on window calls go to the target,
 * element and pointer calls to the elements helper, and typed keys to the target's input. The app
 * object shares ownership of the target and the panel, while the panel refers back to the target
 * weakly, so the two form no cycle.
 */
#include "LiveDrivers/LiveDesktopApp.h"

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/Accessibility.h"
#include "MacDriver/MacChecks.h"
#include "MacDriver/MacKeys.h"
#include "MacDriver/MacTargetElements.h"
#include "MacDriver/MenuBarPanel.h"

namespace clipmoor {

namespace {

// The tray panel of one target: pressed open at launch, reopened before snapshots and activations.
class TrayPanel {
  public:
    TrayPanel(MenuBarItem item, std::shared_ptr<StatusItems> tray, std::shared_ptr<const Clock> clock)
        : item_(std::move(item)), tray_(std::move(tray)), clock_(std::move(clock)) {}

    // The panel is built before its target exists, because the launch request's hook already needs
    // it. Until this call, and after the target is gone, reopen returns without doing anything.
    void attach(const std::shared_ptr<MacTarget>& target) { target_ = target; }

    void reopen(int attempts) {
        std::shared_ptr<MacTarget> target = target_.lock();
        if (!target)
            return;
        // The local shared_ptr keeps the target alive while reopen runs, so the hooks can capture
        // a plain pointer.
        MacTarget* app = target.get();
        MenuBarPanel::reopen(item_,
                             MenuBarPanel::Hooks{app->name(), app->pid(), *tray_,
                                                 [app] { return app->windowFrame().has_value(); },
                                                 [app] {
                                                     try {
                                                         app->input().postKey(MacKeys::parse("escape"),
                                                                              app->keyTarget());
                                                     } catch (const ToolError&) {
                                                         // A menu that kept the focus elsewhere stays open.
                                                     }
                                                 },
                                                 *clock_},
                             attempts);
    }

  private:
    const MenuBarItem item_;
    const std::shared_ptr<StatusItems> tray_;
    const std::shared_ptr<const Clock> clock_;
    std::weak_ptr<MacTarget> target_;
};

class LiveDesktopApp final : public DesktopApp {
  public:
    // Members initialise in declaration order: target_ must stay declared ahead of elements_,
    // which is built from it. The accessibility backend is copied into its own member first and
    // moved into elements_ second; the other way round accessibility_ would be left null.
    LiveDesktopApp(std::shared_ptr<const Clock> clock, std::shared_ptr<MacTarget> target,
                   std::shared_ptr<AccessibilityBackend> accessibility, std::shared_ptr<TrayPanel> panel,
                   MacPermissions& permissions)
        : clock_(std::move(clock)),
          target_(std::move(target)),
          accessibility_(accessibility),
          elements_(target_, std::move(accessibility)),
          panel_(std::move(panel)),
          permissions_(permissions) {}

    std::int32_t pid() const override { return target_->pid(); }
    std::string name() const override { return target_->name(); }
    std::optional<std::string> bundleId() const override { return target_->bundleId(); }
    std::optional<Rect> windowFrame() override { return target_->windowFrame(); }
    void setWindowSize(Size size) noexcept override {
        try {
            target_->setWindowSize(size);
        } catch (...) {
            // The app keeps its size; the caller reads the frame again.
        }
    }
    void bringToFront() noexcept override {
        try {
            target_->bringToFront();
        } catch (...) {
        }
    }
    ScreenState snapshot(std::int64_t depth) override {
        // A reading of "not granted" does not stop the snapshot by itself; it fails here only when
        // currentPermissionError also names a problem.
        if (!permissions_.accessibilityGranted()) {
            if (std::optional<ToolError> missing = MacChecks::currentPermissionError(permissions_))
                throw *missing;
        }
        // The panel is reopened before the elements are read, so that a tray panel which has
        // closed since the last call can be listed.
        if (panel_)
            panel_->reopen(MenuBarPanel::refreshAttempts);
        return elements_.snapshot(static_cast<int>(depth));
    }
    void terminate() noexcept override {
        try {
            target_->terminate();
        } catch (...) {
        }
    }
    bool exposesInterface() override {
        if (!accessibility_)
            return true;  // no bus to ask: the snapshot says what is wrong
        // Apps register as they start, which may be just after their window shows, and a toolkit may list
        // its window on the bus a while after registering (GTK 4 on a busy machine takes seconds): the
        // first snapshot needs both, so wait for the window too, up to a bound.
        for (int check = 0;; ++check) {
            // Looked up afresh on each round with the pid of the window's process, since both the
            // registration and the window can appear between rounds.
            const AXApp app = AXApp::forPid(*accessibility_, target_->windowPid());
            const bool registered = !app.root().isNull();
            // A tray app passes as soon as it is registered; a windowed app must also list a
            // window.
            if (registered && (panel_ || app.window()))
                return true;
            // One counter serves both limits. An unregistered app gets 30 pauses of 100 ms, about
            // 3 s, and then false. A registered app without a listed window gets 100 pauses, about
            // 10 s, and then true. One that registers at check 20 has 80 pauses left for its
            // window.
            if (check >= (registered ? windowChecks : registrationChecks))
                return registered;
            clock_->sleep(registrationPause);
        }
    }
    bool wasRunningBefore() const override { return target_->wasRunningBefore(); }
    std::string press(std::int64_t handle) override { return elements_.press(handle); }
    void click(Point point, bool restoringPointer) override { elements_.click(point, restoringPointer); }
    void movePointer(Point point) noexcept override { elements_.movePointer(point); }
    bool setValue(const std::string& value, std::int64_t handle) override {
        return elements_.setValue(value, handle);
    }
    void scroll(std::int32_t dx, std::int32_t dy, Point at, bool restoringPointer) override {
        elements_.scroll(dx, dy, at, restoringPointer);
    }
    void drag(Point from, Point to, std::chrono::duration<double> duration, bool restoringPointer) override {
        elements_.drag(from, to, duration.count(), restoringPointer);
    }
    // Unlike pressKey, this does not raise the app first; the caller does that before typing.
    void type(const std::string& text, std::chrono::duration<double> pause) override {
        target_->input().type(text, target_->keyTarget(), pause);
    }
    void pressKey(const std::string& key) override {
        // Parsed before the app is raised, so a key that cannot be parsed throws while the focus
        // is still where it was.
        const MacKeys::Shortcut shortcut = MacKeys::parse(key);
        bringToFront();
        target_->input().postKey(shortcut, target_->keyTarget());
    }

  private:
    static constexpr int registrationChecks = 30;
    static constexpr int windowChecks = 100;
    static constexpr std::chrono::milliseconds registrationPause{100};

    // The target waits on it; released last.
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<MacTarget> target_;
    std::shared_ptr<AccessibilityBackend> accessibility_;
    MacTargetElements elements_;
    std::shared_ptr<TrayPanel> panel_;
    // Held by reference, so the permissions object must outlive the apps made by the launcher.
    MacPermissions& permissions_;
};

}  // namespace

DesktopLauncher makeLiveDesktopLauncher(LiveDesktopServices services) {
    // A plain pointer into the shared clock. It stays valid as long as the launcher does, because
    // the returned lambda keeps its own copy of services, including the shared_ptr.
    services.desktop.clock = services.clock.get();
    std::shared_ptr<StatusItems> tray = services.tray;
    services.desktop.menuBarItemNames = [tray](std::int32_t pid) {
        return *MenuBarItem::displayNames(tray->itemsOf(pid).items).asArray();
    };
    return [services](const DesktopLaunch& launch) -> std::shared_ptr<DesktopApp> {
        MacLaunchRequest request;
        request.appPath = launch.appPath;
        request.bundleId = launch.bundleId;
        request.arguments = launch.arguments;
        request.environment = launch.environment;
        // A tray app is not expected to show a window at launch; its panel is pressed open further
        // down.
        request.waitForWindow = !launch.menuBar;
        std::shared_ptr<TrayPanel> panel;
        if (launch.menuBar) {
            panel =
                std::make_shared<TrayPanel>(MenuBarItem{launch.menuBarLabel}, services.tray, services.clock);
            // The hook holds the panel weakly, so keeping the hook does not keep the panel alive.
            request.reopenPanel = [weak = std::weak_ptr<TrayPanel>(panel)] {
                if (std::shared_ptr<TrayPanel> open = weak.lock())
                    open->reopen(MenuBarPanel::refreshAttempts);
            };
        }
        std::shared_ptr<MacTarget> target = MacTarget::launch(request, services.desktop);
        if (panel) {
            // attach has to come first, as reopen gives up at once without a target.
            panel->attach(target);
            panel->reopen(MenuBarPanel::launchAttempts);
        }
        return std::make_shared<LiveDesktopApp>(services.clock, std::move(target), services.accessibility,
                                                std::move(panel), *services.permissions);
    };
}

}  // namespace clipmoor
