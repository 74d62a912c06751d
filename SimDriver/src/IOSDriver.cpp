/*
 * Drives one app on one simulator: touches go through the HID broker, text and keys through AXe,
 * and install, launch and termination through the simulator wrapper. Screens are read as AXe
 * accessibility trees and turned into a ScreenState by IOSScreenParser. A background thread pings
 * the broker from construction until `close`. `lock_` guards the launch environment, while
 * `aliveLock_` guards the closed flag that ends the thread.
 */
#include "SimDriver/IOSDriver.h"

#include <algorithm>

#include "DemoCore/doctor/CrashReports.h"
#include "DemoCore/process/Threads.h"
#include "SimDriver/IOSScreenParser.h"

namespace clipmoor {

namespace {

// A missing label counts as the home screen, so an unnamed front node is not taken for the app.
bool isHomeScreen(const std::optional<std::string>& label) {
    return !label || *label == "SpringBoard" || *label == "Home Screen" || *label == "Home";
}

}  // namespace

// axe_, simulator_ and broker_ are built from device_ and services_, and broker_ from axe_ too, so
// the members they read must be declared ahead of them. The thread starts in the body, when every
// member it uses exists.
IOSDriver::IOSDriver(FlowTarget target, std::string appName, SimulatorDevice device, AppBundleInfo app,
                     std::vector<std::string> privacy, Size screenSize, FlowEnvironment environment,
                     IOSDriverServices services)
    : target_(std::move(target)),
      appName_(std::move(appName)),
      device_(std::move(device)),
      app_(std::move(app)),
      privacy_(std::move(privacy)),
      screenSize_(screenSize),
      services_(std::move(services)),
      axe_(AXe::bind(device_.udid, services_.axe, services_.context)),
      simulator_(Simctl(services_.context), device_.udid, device_.name),
      broker_(axe_, services_.temporaryDirectory),
      environment_(std::move(environment)) {
    keepAlive_ = startThread([this] { keepAlive(); });
}

IOSDriver::~IOSDriver() {
    close();
}

void IOSDriver::keepAlive() {
    std::unique_lock<std::mutex> hold(aliveLock_);
    while (!closed_) {
        if (aliveWake_.wait_for(hold, services_.keepAliveInterval, [this] { return closed_; }))
            break;
        // A send can take long while a broker starts, so the lock is dropped and close can set the
        // flag meanwhile. The empty request moves nothing; it just keeps the broker in use.
        hold.unlock();
        try {
            broker_.send({});
        } catch (...) {
            // The next ping tries again (and restarts the broker).
        }
        hold.lock();
    }
}

void IOSDriver::close() noexcept {
    {
        std::lock_guard<std::mutex> hold(aliveLock_);
        if (closed_)
            return;
        closed_ = true;
    }
    aliveWake_.notify_all();
    // The thread must be joined before the broker is stopped, since a ping sent after the stop
    // would launch a new one. A second call to close returns early at the flag.
    if (keepAlive_.joinable())
        keepAlive_.join();
    try {
        broker_.stop();
    } catch (...) {
    }
    simulator_.terminate(app_.bundleId);
}

FlowEnvironment IOSDriver::environment() const {
    std::lock_guard<std::mutex> hold(lock_);
    return environment_;
}

// No value leaves the present locale in place. A new one takes effect at the next relaunch, which
// passes it to launch.
void IOSDriver::setLocale(const std::optional<std::string>& locale) {
    if (!locale)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    environment_.locale = locale;
}

ScreenState IOSDriver::readScreen(int attempts) const {
    return IOSScreenParser::parse(axe_.describeUI(attempts), screenSize_);
}

ScreenState IOSDriver::snapshot(std::optional<std::int64_t>) {
    return readScreen(3);
}

void IOSDriver::relaunch(bool fresh) {
    simulator_.terminate(app_.bundleId);
    if (fresh) {
        simulator_.uninstall(app_.bundleId);
        simulator_.install(app_.path);
        // Grants come after the install and before the launch, so the app has them from its first
        // run.
        if (!privacy_.empty())
            simulator_.grant(privacy_, app_.bundleId);
    }
    std::optional<std::string> locale;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> variables;
    {
        // The settings are copied so that lock_ is not held through the slow launch and the wait
        // that follows.
        std::lock_guard<std::mutex> hold(lock_);
        locale = environment_.locale;
        arguments = environment_.launchArgs.value_or(std::vector<std::string>{});
        variables = environment_.env.value_or(std::map<std::string, std::string>{});
    }
    // Taken before the launch, so that a crash during startup falls inside the window searched for
    // reports. If one is found, its error replaces the less telling launch failure.
    const auto launchedAt = std::chrono::system_clock::now();
    try {
        simulator_.launch(app_.bundleId, arguments, locale, variables);
    } catch (const ToolError&) {
        if (auto crash = crashError(launchedAt))
            throw *crash;
        throw;
    }
    waitForFront(launchedAt);
}

// The front node must be something other than the home screen and must yield at least one listed
// element; an app that shows an empty window is not ready yet.
bool IOSDriver::showsApp(const std::vector<AXNode>& nodes, Size screen) {
    if (nodes.empty() || isHomeScreen(nodes.front().label))
        return false;
    return !IOSScreenParser::parse({nodes.front()}, screen).elements.empty();
}

void IOSDriver::waitForFront(std::chrono::system_clock::time_point since) {
    const Clock& clock = *services_.context.clock;
    for (int polls = 0;;) {
        bool ready = false;
        try {
            ready = showsApp(axe_.describeUI(1), screenSize_);
        } catch (const ToolError&) {
            // Not up yet.
        }
        if (ready) {
            // The first elements can appear while the launch is still settling, so the caller gets
            // the screen a little later.
            clock.sleep(std::chrono::duration<double>(0.6));
            return;
        }
        clock.sleep(std::chrono::duration<double>(0.3));
        ++polls;
        // The last poll looks for a crash whatever its number, so the timeout text can say that no
        // report was found. Earlier polls look once in crashCheckEvery rounds.
        if (polls >= frontPolls) {
            if (auto crash = crashError(since))
                throw *crash;
            ToolError::Advice advice;
            advice.cause = "The app may wait on something before showing UI (network, a launch argument).";
            throw ToolError("launch_failed",
                            app_.name + " did not come to the front within ~60 s (no crash report found).",
                            std::move(advice));
        }
        if (polls % crashCheckEvery == 0)
            if (auto crash = crashError(since))
                throw *crash;
    }
}

std::optional<ToolError> IOSDriver::crashError(std::chrono::system_clock::time_point since) const {
    // The process name is taken from the bundle's file name: a path ending in Demo.app gives Demo.
    const std::string process = std::filesystem::path(app_.path).stem().string();
    if (auto report = CrashLogs::latestReport(process, app_.bundleId, since, services_.crashReportsFolder))
        return CrashLogs::crashError(*report, app_.name);
    return std::nullopt;
}

TapOutcome IOSDriver::tap(const std::optional<UIElement>&, Point point) {
    return {broker_.tap(point, holdSeconds), "touch"};
}

std::uint64_t IOSDriver::type(const std::string& text) {
    const std::uint64_t began = services_.context.clock->stamp();
    axe_.type(text, keyDelaySeconds);
    return began;
}

std::uint64_t IOSDriver::swipe(Point from, Point to, Seconds duration) {
    return broker_.swipe(from, to, duration.count());
}

// Returns where the finger starts and ends; it moves against the direction in which the view
// travels. On a 400 by 800 screen with no area, "down" and amount 0.5 give centre (200, 440) and
// half 200, so the finger goes from y 640 up to y 240. A direction other than up, down or right is
// handled as left.
std::pair<Point, Point> IOSDriver::scrollPoints(const std::string& direction, const std::optional<Rect>& area,
                                                double amount, Size screen) {
    Point centre{screen.width * 0.5, screen.height * 0.55};
    Size extent = screen;
    if (area) {
        centre = area->center();
        extent = {area->width, area->height};
    }
    const bool vertical = direction == "up" || direction == "down";
    const double half = amount * (vertical ? extent.height : extent.width) / 2;
    const double cx = centre.x, cy = centre.y;
    if (direction == "up")
        return {{cx, cy - half}, {cx, cy + half}};
    if (direction == "down")
        return {{cx, cy + half}, {cx, cy - half}};
    if (direction == "right")
        return {{cx + half, cy}, {cx - half, cy}};
    return {{cx - half, cy}, {cx + half, cy}};
}

Gesture IOSDriver::scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                          Size screen) {
    const auto [from, to] = scrollPoints(direction, area, amount, screen);
    return Gesture{broker_.swipe(from, to, scrollSeconds), from, to};
}

std::uint64_t IOSDriver::press(const std::string& key) {
    // Stamped before the key is sent, so for dismiss_keyboard it marks the start of the whole
    // sequence.
    const std::uint64_t began = services_.context.clock->stamp();
    if (key == "home")
        axe_.button("home", std::nullopt);
    else if (key == "dismiss_keyboard")
        dismissKeyboard();
    else
        axe_.key(key);
    return began;
}

// Tries three ways in turn and rereads the screen between them: the return key, a downward swipe,
// then a tap on the first heading. It gives up quietly when there is no heading, and the last tap
// is not checked, so callers cannot assume that the keyboard is gone.
void IOSDriver::dismissKeyboard() {
    const Clock& clock = *services_.context.clock;
    axe_.key("return");
    clock.sleep(std::chrono::duration<double>(0.5));
    if (!readScreen(3).keyboard)
        return;
    broker_.swipe({screenSize_.width * 0.5, screenSize_.height * 0.3},
                  {screenSize_.width * 0.5, screenSize_.height * 0.6}, 0.3);
    clock.sleep(std::chrono::duration<double>(0.5));
    const ScreenState screen = readScreen(3);
    if (!screen.keyboard)
        return;
    const auto heading = std::find_if(screen.elements.begin(), screen.elements.end(),
                                      [](const UIElement& element) { return element.role == "Heading"; });
    if (heading == screen.elements.end())
        return;
    broker_.tap(heading->frame.center(), holdSeconds);
}

std::shared_ptr<TakeRecorder> IOSDriver::makeRecorder() {
    return std::make_shared<SimulatorRecorder>(device_.udid, services_.context.tools.xcrun,
                                               services_.recorderLimits);
}

std::vector<std::uint8_t> IOSDriver::screenshot() {
    const std::string png = simulator_.screenshot();
    return {png.begin(), png.end()};
}

}  // namespace clipmoor
