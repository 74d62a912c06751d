#pragma once
// The scriptable target of the studio's tests, fuzz target and benchmark: scripted screens, a
// manual clock moved by snapshots and sleeps, a log of every driver call and failures on demand.
// Nothing sleeps for real.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "DemoCore/errors/ToolError.h"
#include "DemoCore/time/Clock.h"
#include "DemoCoreTesting/ManualClock.h"
#include "FlowEngine/AppDriver.h"

namespace clipmoor::testing {

class FakeRecorder final : public TakeRecorder {
  public:
    std::uint64_t start(const std::filesystem::path&) override { return 0; }
    RecordingSummary stop() override;
    int stops = 0;
    std::optional<ToolError> stopFailure;
};

class FakeDriver final : public AppDriver {
  public:
    FakeDriver(ManualClock& clock, TargetKind kind = TargetKind::ios);

    // The screen every snapshot returns until the script says otherwise.
    void show(ScreenState screen);
    // Screens the next snapshots return, one each; the last one stays.
    void queue(std::vector<ScreenState> screens);
    // Called after every input (tap, type, setValue, swipe, scroll, press) with its log line; it may
    // show or queue the screens that input leads to.
    std::function<void(FakeDriver&, const std::string& input)> onInput;
    // The next call of this operation ("snapshot", "tap", "type", "swipe", "scroll", "press",
    // "setValue") throws the error.
    void failNext(const std::string& operation, ToolError error);
    // Runs at the start of every snapshot, outside the driver's lock (a test may block in it).
    std::function<void()> onSnapshot;
    // Every snapshot differs from the one before (a running timer).
    bool changing = false;

    std::vector<std::string> calls() const;
    std::size_t count(const std::string& operation) const;
    void clearCalls();

    // Virtual time one snapshot takes.
    std::chrono::duration<double> snapshotCost{0.05};
    bool canSetValue = false;
    // The handle of each element tapped, in order.
    std::vector<std::int64_t> tappedHandles;
    // The handle of each element whose value was set, in order.
    std::vector<std::int64_t> setValueHandles;
    std::string name = "Demo";
    // What the driver films; its kind follows the driver's.
    FlowTarget filmed;
    // What screenshot() answers.
    std::vector<std::uint8_t> picture;
    // The recorders the next takes get, in order; a FakeRecorder when none is queued.
    std::deque<std::shared_ptr<TakeRecorder>> recorders;

    TargetKind kind() const override { return kind_; }
    FlowTarget target() const override;
    FlowEnvironment environment() const override;
    std::string appName() const override { return name; }
    Seconds stableInterval() const override { return Seconds(kind_ == TargetKind::ios ? 0.4 : 0.3); }
    Seconds reactionDelay() const override { return Seconds(kind_ == TargetKind::ios ? 0.25 : 0.15); }
    ScreenState snapshot(std::optional<std::int64_t> depth) override;
    void relaunch(bool fresh) override;
    TapOutcome tap(const std::optional<UIElement>& element, Point point) override;
    std::uint64_t type(const std::string& text) override;
    bool setValue(const std::string& value, const UIElement& element) override;
    std::uint64_t swipe(Point from, Point to, Seconds duration) override;
    Gesture scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                   Size screen) override;
    std::uint64_t press(const std::string& key) override;
    std::shared_ptr<TakeRecorder> makeRecorder() override;
    std::vector<std::uint8_t> screenshot() override { return picture; }
    void close() noexcept override;
    std::vector<std::string> notes() const override { return {}; }
    void setLocale(const std::optional<std::string>& locale) override;

  private:
    void log(const std::string& line);
    void maybeFail(const std::string& operation);
    std::uint64_t now() const { return static_cast<std::uint64_t>(clock_.monotonic().count()); }
    void input(const std::string& line);

    ManualClock& clock_;
    TargetKind kind_;
    mutable std::mutex mutex_;
    ScreenState current_;
    std::deque<ScreenState> upcoming_;
    std::vector<std::string> calls_;
    std::map<std::string, ToolError> failures_;
    std::int64_t tick_ = 0;
    std::optional<std::string> locale_;
};

// A provider that hands out the drivers a test queued (or fails as scripted), and counts the
// shut-downs of its own simulators. Without a queued driver a preparation answers "not_implemented".
class FakeProvider final : public DriverProvider {
  public:
    std::shared_ptr<AppDriver> prepareIOS(const PrepareIOS& arguments, const std::filesystem::path& directory,
                                          const StudioSettings&) override;
    std::shared_ptr<AppDriver> prepareMac(const PrepareMac& arguments, const std::filesystem::path& directory,
                                          const StudioSettings&) override;
    JSONValue inventory(const StudioSettings&) noexcept override { return inventoryAnswer; }
    void shutDownOwnDevices(const StudioSettings& settings) noexcept override {
        ++shutDowns;
        prefix = settings.devicePrefix;
    }

    // Each preparation takes the next entry: a driver, or an error to throw.
    std::deque<std::variant<std::shared_ptr<AppDriver>, ToolError>> upcoming;
    std::vector<PrepareIOS> iosPreparations;
    std::vector<PrepareMac> macPreparations;
    std::vector<std::filesystem::path> directories;
    JSONValue inventoryAnswer = JSONValue::Object{};
    int shutDowns = 0;
    std::string prefix;

  private:
    std::shared_ptr<AppDriver> next(const std::string& tool);
};

// A recorder whose start time and summary a test chooses; it writes no movie.
class ScriptedRecorder final : public TakeRecorder {
  public:
    std::uint64_t start(const std::filesystem::path& movie) override {
        movies.push_back(movie);
        if (startFailure)
            throw *startFailure;
        return startTime;
    }
    RecordingSummary stop() override {
        ++stops;
        if (stopFailure)
            throw *stopFailure;
        return summary;
    }
    std::uint64_t startTime = 0;
    RecordingSummary summary;
    std::optional<ToolError> startFailure, stopFailure;
    std::vector<std::filesystem::path> movies;
    int stops = 0;
};

// Screens for tests: an element and a screen of elements.
UIElement element(std::string role, std::optional<std::string> label, Rect frame = Rect(0, 0, 100, 40),
                  std::optional<std::string> identifier = std::nullopt,
                  std::optional<std::string> value = std::nullopt);
ScreenState screenOf(std::vector<UIElement> elements, std::optional<std::string> title = std::nullopt);

}  // namespace clipmoor::testing
