/*
 * Drives one desktop app through a flow: it relaunches it, sends taps, typing, swipes and scrolls,
 * and creates the recorder that films it. Gestures check whether a running take films the pointer;
 * if so the app is raised and the pointer travels to the spot, otherwise the pointer is put back
 * afterwards. The mutex guards the current app, the recorder and the environment, which relaunch,
 * makeRecorder and setLocale replace. Calls into the app or recorder are made on a shared_ptr
 * copied out under the lock, not while holding it.
 */
#include "LiveDrivers/MacAppDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace clipmoor {

MacAppDriver::MacAppDriver(FlowTarget target, std::vector<std::string> notes, bool pointerMotion,
                           FlowEnvironment environment, std::shared_ptr<DesktopApp> app,
                           MacAppDriverServices services)
    : target_(std::move(target)),
      notes_(std::move(notes)),
      pointerMotion_(pointerMotion),
      services_(std::move(services)),
      environment_(std::move(environment)),
      app_(std::move(app)) {}

std::vector<std::string> MacAppDriver::launchArguments(const FlowEnvironment& environment) {
    return environment.launchArgs.value_or(std::vector<std::string>{});
}

std::map<std::string, std::string> MacAppDriver::launchEnvironment(const FlowEnvironment& environment) {
    std::map<std::string, std::string> variables =
        environment.env.value_or(std::map<std::string, std::string>{});
    // Without a locale the flow's own variables pass through untouched; with one, its LANG and
    // LANGUAGE are overwritten.
    if (!environment.locale || environment.locale->empty())
        return variables;
    const std::string& locale = *environment.locale;
    // "fr_FR" gives language "fr", LANG "fr_FR.UTF-8" and LANGUAGE "fr_FR:fr". "pt_BR.UTF-8"
    // already names an encoding, so LANG keeps it as it is and LANGUAGE becomes "pt_BR:pt". "de"
    // has no territory, so LANGUAGE is just "de".
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    const bool plain = locale.find_first_of(".@") == std::string::npos;
    variables["LANG"] = plain ? locale + ".UTF-8" : locale;
    const std::string territory = locale.substr(0, locale.find_first_of(".@"));
    variables["LANGUAGE"] = territory == language ? language : territory + ":" + language;
    return variables;
}

FlowEnvironment MacAppDriver::environment() const {
    std::lock_guard lock(mutex_);
    return environment_;
}

std::string MacAppDriver::appName() const {
    return app()->name();
}

// Returns a shared copy, so a caller can finish with the old app even if relaunch swaps it
// meanwhile.
std::shared_ptr<DesktopApp> MacAppDriver::app() const {
    std::lock_guard lock(mutex_);
    return app_;
}

bool MacAppDriver::filmsPointer() const {
    if (!pointerMotion_)
        return false;
    std::shared_ptr<FilmingRecorder> recorder;
    {
        std::lock_guard lock(mutex_);
        recorder = recorder_;
    }
    return recorder && recorder->isRecording();
}

ScreenState MacAppDriver::snapshot(std::optional<std::int64_t> depth) {
    return app()->snapshot(depth.value_or(defaultDepth));
}

void MacAppDriver::relaunch(bool) {
    app()->terminate();
    DesktopLaunch launch;
    {
        std::lock_guard lock(mutex_);
        launch.arguments = launchArguments(environment_);
        launch.environment = launchEnvironment(environment_);
    }
    launch.appPath = target_.appPath;
    launch.bundleId = target_.bundleId;
    launch.menuBar = target_.menuBar.value_or(false);
    if (launch.menuBar)
        launch.menuBarLabel = target_.menuBarLabel;
    // Runs without the lock, as a launch can take seconds. Until app_ is replaced below, other
    // callers still get the terminated app, and they keep getting it if the launch throws.
    std::shared_ptr<DesktopApp> started = services_.launch(launch);
    // The window is on the screen; the first snapshot also needs it on the accessibility bus, which a
    // busy machine can list seconds later. One that never exposes it is reported by that snapshot.
    started->exposesInterface();
    if (target_.windowSize && !launch.menuBar)
        started->setWindowSize(*target_.windowSize);
    started->bringToFront();
    {
        std::lock_guard lock(mutex_);
        app_ = started;
    }
    services_.clock->sleep(Seconds(settleAfterLaunchSeconds));
}

TapOutcome MacAppDriver::tap(const std::optional<UIElement>& element, Point point) {
    const bool filming = filmsPointer();
    if (filming) {
        app()->bringToFront();
        app()->movePointer(point);
    }
    // Stamped after the pointer has travelled, so the time marks the click and not the approach.
    TapOutcome outcome{services_.clock->stamp(), "click"};
    // A handle of 0 or more is pressed through accessibility, and press reports the method it
    // used. Without one the point is clicked.
    if (element && element->handle >= 0)
        outcome.method = app()->press(element->handle);
    else
        app()->click(point, !filming);
    return outcome;
}

std::uint64_t MacAppDriver::type(const std::string& text) {
    const std::uint64_t time = services_.clock->stamp();
    std::shared_ptr<DesktopApp> target = app();
    target->bringToFront();
    target->type(text, Seconds(typingPauseSeconds));
    return time;
}

bool MacAppDriver::setValue(const std::string& value, const UIElement& element) {
    if (element.handle < 0)
        return false;
    return app()->setValue(value, element.handle);
}

std::uint64_t MacAppDriver::swipe(Point from, Point to, Seconds duration) {
    const bool filming = filmsPointer();
    if (filming) {
        app()->bringToFront();
        app()->movePointer(from);
    }
    const std::uint64_t time = services_.clock->stamp();
    app()->drag(from, to, duration, !filming);
    return time;
}

Gesture MacAppDriver::scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                             Size screen) {
    const bool filming = filmsPointer();
    const Rect region = area.value_or(Rect(0, 0, screen.width, screen.height));
    const Point centre{region.x + 0.5 * region.width, region.y + 0.5 * region.height};
    if (filming) {
        app()->bringToFront();
        app()->movePointer(centre);
    }
    const std::uint64_t time = services_.clock->stamp();
    const bool vertical = direction == "up" || direction == "down";
    const double extent = vertical ? region.height : region.width;
    // Truncated toward zero; a distance no wheel can travel is held at the largest one.
    double points = std::trunc(extent * amount);
    // Converting NaN or infinity to an integer is undefined, so both become a scroll of 0. The
    // symmetric clamp below also keeps the sign change from overflowing.
    if (!std::isfinite(points))
        points = 0;
    points = std::clamp(points, -double(std::numeric_limits<std::int32_t>::max()),
                        double(std::numeric_limits<std::int32_t>::max()));
    // A direction other than the four known ones scrolls as "left" does: horizontally, with a
    // negative sign.
    const std::int32_t sign = direction == "down" || direction == "right" ? 1 : -1;
    const std::int32_t delta = static_cast<std::int32_t>(points) * sign;
    if (vertical)
        app()->scroll(0, delta, centre, !filming);
    else
        app()->scroll(delta, 0, centre, !filming);
    // The equivalent swipe runs against the scroll. Scrolling down by half of a 1280x800 screen
    // gives delta 400 from (640, 400), so the swipe ends at (640, 0).
    const Point end = vertical ? Point{centre.x, centre.y - delta} : Point{centre.x - delta, centre.y};
    return Gesture{time, centre, end};
}

std::uint64_t MacAppDriver::press(const std::string& key) {
    const std::uint64_t time = services_.clock->stamp();
    app()->pressKey(key == "dismiss_keyboard" ? "escape" : key);
    return time;
}

// The recorder is bound to the pid of the app that is current now; relaunch does not update it.
// The callback holds the app weakly, so the recorder does not keep it alive.
std::shared_ptr<TakeRecorder> MacAppDriver::makeRecorder() {
    std::shared_ptr<DesktopApp> target = app();
    std::weak_ptr<DesktopApp> weak = target;
    std::shared_ptr<FilmingRecorder> recorder = services_.makeRecorder(target->pid(), pointerMotion_, [weak] {
        if (std::shared_ptr<DesktopApp> app = weak.lock())
            app->bringToFront();
    });
    std::lock_guard lock(mutex_);
    recorder_ = recorder;
    return recorder;
}

std::vector<std::uint8_t> MacAppDriver::screenshot() {
    return services_.screenshot(app()->pid(), screenshotWidth);
}

void MacAppDriver::close() noexcept {
    if (std::shared_ptr<DesktopApp> target = app())
        target->terminate();
}

// A missing locale keeps the present one. A new one reaches the app at the next relaunch, when the
// launch environment is built.
void MacAppDriver::setLocale(const std::optional<std::string>& locale) {
    if (!locale)
        return;
    std::lock_guard lock(mutex_);
    environment_.locale = locale;
}

}  // namespace clipmoor
