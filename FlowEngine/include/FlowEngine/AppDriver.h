#pragma once
// The two interfaces between the studio and a filmed target: the live driver of one prepared app,
// and the provider that prepares targets and lists what can be filmed. Every point and frame is in
// points of the driver's own screen, origin top left; every time is a stamp of the host clock (Clock::stamp).
//
// Threads: the studio calls a driver from one tool call at a time; a driver guards its own mutable
// state (launch environment) so that `environment` and `setLocale` are safe from any thread.
// Blocking operations may throw (as a rule a ToolError, which callers pass on unchanged).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/json/JSONValue.h"
#include "FlowEngine/StudioSettings.h"
#include "FlowEngine/TakeRecorder.h"
#include "FlowEngine/ToolArguments.h"

namespace clipmoor {

// A timed two-point movement, as a scroll reports the drag it stands for.
struct Gesture {
    std::uint64_t time = 0;
    Point from;
    Point to;

    bool operator==(const Gesture&) const = default;
};

struct TapOutcome {
    std::uint64_t time = 0;
    // How the tap was made: "touch", "ax_press", "click".
    std::string method;
};

class AppDriver {
  public:
    using Seconds = std::chrono::duration<double>;
    virtual ~AppDriver() = default;

    virtual TargetKind kind() const = 0;
    virtual FlowTarget target() const = 0;
    virtual FlowEnvironment environment() const = 0;
    virtual std::string appName() const = 0;
    // How long the screen must stay unchanged to count as settled (0.4 s iOS, 0.3 s Mac).
    virtual Seconds stableInterval() const = 0;
    // How long to wait after an input before observing (0.25 s iOS, 0.15 s Mac).
    virtual Seconds reactionDelay() const = 0;

    virtual ScreenState snapshot(std::optional<std::int64_t> depth) = 0;
    virtual void relaunch(bool fresh) = 0;
    // The element is absent for a tap at bare coordinates.
    virtual TapOutcome tap(const std::optional<UIElement>& element, Point point) = 0;
    // Types into whatever has the focus; the time typing began.
    virtual std::uint64_t type(const std::string& text) = 0;
    // Writes the whole value directly; false when this driver cannot (always on iOS).
    virtual bool setValue(const std::string& value, const UIElement& element) = 0;
    virtual std::uint64_t swipe(Point from, Point to, Seconds duration) = 0;
    // `area` absent: the whole screen of `screen` size; `amount` is a fraction 0.1...0.8.
    virtual Gesture scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                           Size screen) = 0;
    virtual std::uint64_t press(const std::string& key) = 0;
    virtual std::shared_ptr<TakeRecorder> makeRecorder() = 0;
    // PNG data of the target's screen.
    virtual std::vector<std::uint8_t> screenshot() = 0;
    // Releases the target; never throws.
    virtual void close() noexcept = 0;
    virtual std::vector<std::string> notes() const = 0;
    // The locale of later launches (none: the app's own); nothing is relaunched.
    virtual void setLocale(const std::optional<std::string>& locale) = 0;
};

class DriverProvider {
  public:
    virtual ~DriverProvider() = default;
    virtual std::shared_ptr<AppDriver> prepareIOS(const PrepareIOS& arguments,
                                                  const std::filesystem::path& directory,
                                                  const StudioSettings& settings) = 0;
    virtual std::shared_ptr<AppDriver> prepareMac(const PrepareMac& arguments,
                                                  const std::filesystem::path& directory,
                                                  const StudioSettings& settings) = 0;
    // What can be filmed now; never throws (what cannot be listed is empty).
    virtual JSONValue inventory(const StudioSettings& settings) noexcept = 0;
    // Shuts down every booted simulator named with the settings' device prefix; never throws.
    virtual void shutDownOwnDevices(const StudioSettings& settings) noexcept = 0;
};

// The provider of a build without drivers: every preparation answers "not_implemented", the
// inventory is empty and there are no own simulators to shut down.
class UnavailableDrivers final : public DriverProvider {
  public:
    std::shared_ptr<AppDriver> prepareIOS(const PrepareIOS&, const std::filesystem::path&,
                                          const StudioSettings&) override;
    std::shared_ptr<AppDriver> prepareMac(const PrepareMac&, const std::filesystem::path&,
                                          const StudioSettings&) override;
    JSONValue inventory(const StudioSettings&) noexcept override;
    void shutDownOwnDevices(const StudioSettings&) noexcept override {}
};

}  // namespace clipmoor
