#pragma once
// The driver of an iOS app in the app's own take simulator: reads the screen through AXe's
// accessibility snapshot, touches and swipes through AXe's HID broker, types and presses keys
// through AXe, installs, launches and ends the app with simctl, watches the app come to the front
// (and for a crash report when it does not), and films takes with a SimulatorRecorder.
//
// Threads: the studio calls one operation at a time; a keep-alive thread pings the broker every
// interval (which also restarts a broker that died). The launch environment is guarded by a lock
// held only to copy or replace it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FlowEngine/AppDriver.h"
#include "SimDriver/AXe.h"
#include "SimDriver/HIDBroker.h"
#include "SimDriver/SimDevice.h"
#include "SimDriver/SimulatorRecorder.h"

namespace clipmoor {

// How an iOS driver reaches its tools; copied into each driver.
struct IOSDriverServices {
    SimContext context;
    // Where AXe comes from. The defaults it points to must outlive the driver.
    AXeSource axe;
    // Where the crash reports of the filmed app appear (CrashLogs::reportsDirectory of the home).
    std::string crashReportsFolder;
    // Where the broker keeps its folder.
    std::filesystem::path temporaryDirectory = temporaryRoot();
    // Real time between two keep-alive pings of the broker.
    std::chrono::duration<double> keepAliveInterval{30};
    SimulatorRecorder::Limits recorderLimits;
};

class IOSDriver final : public AppDriver {
  public:
    static constexpr double stableSeconds = 0.4;
    static constexpr double reactionSeconds = 0.25;
    static constexpr double holdSeconds = 0.15;
    static constexpr double keyDelaySeconds = 0.06;
    static constexpr double scrollSeconds = 0.45;
    // Polls of the front wait, 0.3 s apart; every 5th also looks for a crash report.
    static constexpr int frontPolls = 60;
    static constexpr int crashCheckEvery = 5;

    // Binds AXe to the device (its error is thrown; nothing is started) and starts the keep-alive
    // thread; the broker process starts with the first request that needs it.
    IOSDriver(FlowTarget target, std::string appName, SimulatorDevice device, AppBundleInfo app,
              std::vector<std::string> privacy, Size screenSize, FlowEnvironment environment,
              IOSDriverServices services);
    // Closes the driver when it is still open.
    ~IOSDriver() override;
    IOSDriver(const IOSDriver&) = delete;
    IOSDriver& operator=(const IOSDriver&) = delete;

    TargetKind kind() const override { return TargetKind::ios; }
    FlowTarget target() const override { return target_; }
    FlowEnvironment environment() const override;
    std::string appName() const override { return appName_; }
    Seconds stableInterval() const override { return Seconds(stableSeconds); }
    Seconds reactionDelay() const override { return Seconds(reactionSeconds); }

    ScreenState snapshot(std::optional<std::int64_t> depth) override;
    // Ends the app; with `fresh` reinstalls it and grants its privacy services; launches it with
    // the current environment and waits until it is in front. Throws "app_crashed" or
    // "launch_failed" when it does not come up.
    void relaunch(bool fresh) override;
    TapOutcome tap(const std::optional<UIElement>& element, Point point) override;
    std::uint64_t type(const std::string& text) override;
    bool setValue(const std::string&, const UIElement&) override { return false; }
    std::uint64_t swipe(Point from, Point to, Seconds duration) override;
    Gesture scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                   Size screen) override;
    // "home", "dismiss_keyboard", or a key AXe knows ("bad_request" otherwise).
    std::uint64_t press(const std::string& key) override;
    std::shared_ptr<TakeRecorder> makeRecorder() override;
    std::vector<std::uint8_t> screenshot() override;
    // Stops the keep-alive thread and the broker and ends the app; the simulator stays booted.
    void close() noexcept override;
    std::vector<std::string> notes() const override { return {}; }
    void setLocale(const std::optional<std::string>& locale) override;

    const SimulatorDevice& device() const { return device_; }
    const AppBundleInfo& app() const { return app_; }
    Size screenSize() const { return screenSize_; }
    const std::vector<std::string>& privacy() const { return privacy_; }

    // Whether a snapshot shows the app in front: its first root is no home screen and holds elements.
    static bool showsApp(const std::vector<AXNode>& nodes, Size screen);

    // The drag a scroll stands for: the finger moves against the direction, over `amount` of the
    // area (the whole screen when absent, centred a little below the middle).
    static std::pair<Point, Point> scrollPoints(const std::string& direction, const std::optional<Rect>& area,
                                                double amount, Size screen);

  private:
    void waitForFront(std::chrono::system_clock::time_point since);
    std::optional<ToolError> crashError(std::chrono::system_clock::time_point since) const;
    void dismissKeyboard();
    ScreenState readScreen(int attempts) const;
    void keepAlive();

    FlowTarget target_;
    std::string appName_;
    SimulatorDevice device_;
    AppBundleInfo app_;
    std::vector<std::string> privacy_;
    Size screenSize_;
    IOSDriverServices services_;
    AXe axe_;
    SimDevice simulator_;
    HIDBroker broker_;

    mutable std::mutex lock_;
    FlowEnvironment environment_;

    std::mutex aliveLock_;
    std::condition_variable aliveWake_;
    bool closed_ = false;
    std::thread keepAlive_;
};

}  // namespace clipmoor
