/*
 * Plays the filmed app in tests: inputs become lines in a call log, screens come from a script and
 * time passes on the manual clock. The input methods first throw a failure planned for them, then
 * read the time, then go through input(), which logs the line and runs onInput so that a test can
 * change the screen in reply. snapshot() uses up queued screens in order and then keeps repeating
 * the last one. The mutex guards the script, the log and the planned failures, and it is released
 * before a callback runs, so callbacks may call back into the driver.
 */
#include "FlowEngineTesting/FakeDriver.h"

#include <algorithm>

namespace clipmoor::testing {

// The counter goes up before the throw, so a stop that fails is counted too.
RecordingSummary FakeRecorder::stop() {
    ++stops;
    if (stopFailure)
        throw *stopFailure;
    return {};
}

FakeDriver::FakeDriver(ManualClock& clock, TargetKind kind) : clock_(clock), kind_(kind) {}

// Dropping the queue matters: a screen still waiting there would replace this one at the next
// snapshot.
void FakeDriver::show(ScreenState screen) {
    std::lock_guard lock(mutex_);
    upcoming_.clear();
    current_ = std::move(screen);
}

void FakeDriver::queue(std::vector<ScreenState> screens) {
    std::lock_guard lock(mutex_);
    for (ScreenState& screen : screens)
        upcoming_.push_back(std::move(screen));
}

// Holds one failure per operation; planning another before the first is used replaces it.
void FakeDriver::failNext(const std::string& operation, ToolError error) {
    std::lock_guard lock(mutex_);
    failures_.insert_or_assign(operation, std::move(error));
}

std::vector<std::string> FakeDriver::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Matches the bare name or the name followed by a space, so "swipe" finds "swipe 1,2 ...", and
// "setValue" also counts "setValue refused".
std::size_t FakeDriver::count(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string& line) {
        return line == operation || line.starts_with(operation + " ");
    }));
}

void FakeDriver::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void FakeDriver::log(const std::string& line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(line);
}

// A failure is used once: it is erased before the throw, so a retry of the same operation goes
// through.
void FakeDriver::maybeFail(const std::string& operation) {
    std::optional<ToolError> failure;
    {
        std::lock_guard lock(mutex_);
        if (auto found = failures_.find(operation); found != failures_.end()) {
            failure = found->second;
            failures_.erase(found);
        }
    }
    if (failure)
        throw *failure;
}

// The line is logged first, so onInput already finds its own input in calls().
void FakeDriver::input(const std::string& line) {
    log(line);
    if (onInput)
        onInput(*this, line);
}

// The kind given to the constructor wins over the one in `filmed`.
FlowTarget FakeDriver::target() const {
    FlowTarget target = filmed;
    target.kind = kind_;
    return target;
}

// log() takes the mutex itself, so it has to run before the lock here. Once the prepared recorders
// are used up, plain fakes are handed out.
std::shared_ptr<TakeRecorder> FakeDriver::makeRecorder() {
    log("makeRecorder");
    std::lock_guard lock(mutex_);
    if (recorders.empty())
        return std::make_shared<FakeRecorder>();
    std::shared_ptr<TakeRecorder> next = std::move(recorders.front());
    recorders.pop_front();
    return next;
}

// The entry leaves the queue before an error in it is thrown, so the following preparation gets
// the next entry.
std::shared_ptr<AppDriver> FakeProvider::next(const std::string& tool) {
    if (upcoming.empty())
        throw ToolError(std::string(codes::notImplemented),
                        tool + " is not available in this build of Clipmoor.");
    auto entry = std::move(upcoming.front());
    upcoming.pop_front();
    if (ToolError* error = std::get_if<ToolError>(&entry))
        throw *error;
    return std::get<std::shared_ptr<AppDriver>>(entry);
}

// The arguments are kept before next() can throw, so a refused preparation can be inspected as
// well.
std::shared_ptr<AppDriver> FakeProvider::prepareIOS(const PrepareIOS& arguments,
                                                    const std::filesystem::path& directory,
                                                    const StudioSettings&) {
    iosPreparations.push_back(arguments);
    directories.push_back(directory);
    return next("prepare_ios");
}

std::shared_ptr<AppDriver> FakeProvider::prepareMac(const PrepareMac& arguments,
                                                    const std::filesystem::path& directory,
                                                    const StudioSettings&) {
    macPreparations.push_back(arguments);
    directories.push_back(directory);
    return next("prepare_macos");
}

FlowEnvironment FakeDriver::environment() const {
    std::lock_guard lock(mutex_);
    FlowEnvironment environment;
    environment.locale = locale_;
    return environment;
}

// A read that fails is still logged and still costs time, but it uses up no queued screen.
ScreenState FakeDriver::snapshot(std::optional<std::int64_t>) {
    log("snapshot");
    if (onSnapshot)
        onSnapshot();
    clock_.advance(snapshotCost);
    maybeFail("snapshot");
    std::lock_guard lock(mutex_);
    if (!upcoming_.empty()) {
        current_ = std::move(upcoming_.front());
        upcoming_.pop_front();
    }
    // The timer goes into a copy; added to current_, one more would pile up with each read.
    ScreenState screen = current_;
    if (changing) {
        UIElement timer;
        timer.role = "StaticText";
        // The number goes up with each read, so two reads in a row differ and the screen does not
        // settle.
        timer.label = "t" + std::to_string(tick_++);
        screen.elements.push_back(std::move(timer));
    }
    return screen;
}

void FakeDriver::relaunch(bool fresh) {
    log(fresh ? "relaunch fresh" : "relaunch");
}

TapOutcome FakeDriver::tap(const std::optional<UIElement>& element, Point point) {
    maybeFail("tap");
    const std::uint64_t time = now();
    // The casts cut off fractions: a tap at 40.9 is logged as 40.
    std::string line = "tap " + std::to_string(static_cast<long long>(point.x)) + "," +
                       std::to_string(static_cast<long long>(point.y));
    if (element && element->label)
        line += " " + *element->label;
    if (element)
        tappedHandles.push_back(element->handle);
    input(line);
    return TapOutcome{time, kind_ == TargetKind::ios ? "touch" : "click"};
}

std::uint64_t FakeDriver::type(const std::string& text) {
    maybeFail("type");
    const std::uint64_t time = now();
    // Typing costs 10 ms per byte, so "hunter2" moves the clock by 0.07 s. The time returned is
    // the start, read before this.
    clock_.advance(std::chrono::duration<double>(0.01 * static_cast<double>(text.size())));
    input("type " + text);
    return time;
}

bool FakeDriver::setValue(const std::string& value, const UIElement& element) {
    maybeFail("setValue");
    // A refusal is logged without input(), so onInput does not run for it.
    if (!canSetValue || kind_ == TargetKind::ios) {
        log("setValue refused");
        return false;
    }
    setValueHandles.push_back(element.handle);
    input("setValue " + value);
    return true;
}

std::uint64_t FakeDriver::swipe(Point from, Point to, Seconds duration) {
    maybeFail("swipe");
    const std::uint64_t time = now();
    // std::to_string writes six decimals, so a test has to look for 361.800000, not 361.8.
    input("swipe " + std::to_string(from.x) + "," + std::to_string(from.y) + " -> " + std::to_string(to.x) +
          "," + std::to_string(to.y) + " " + std::to_string(duration.count()));
    return time;
}

Gesture FakeDriver::scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                           Size screen) {
    maybeFail("scroll");
    const std::uint64_t time = now();
    const Rect region = area.value_or(Rect(screen));
    input("scroll " + direction + " " + std::to_string(amount) + (area ? " area" : " screen"));
    // With no area the whole screen counts: at 402 x 874 and amount 0.5 the path goes from y 437
    // to y 0.
    const Point c = region.center();
    return Gesture{time, c, Point{c.x, c.y - region.height * amount}};
}

std::uint64_t FakeDriver::press(const std::string& key) {
    maybeFail("press");
    const std::uint64_t time = now();
    input("press " + key);
    return time;
}

void FakeDriver::close() noexcept {
    log("close");
}

void FakeDriver::setLocale(const std::optional<std::string>& locale) {
    std::lock_guard lock(mutex_);
    locale_ = locale;
}

UIElement element(std::string role, std::optional<std::string> label, Rect frame,
                  std::optional<std::string> identifier, std::optional<std::string> value) {
    UIElement made;
    made.role = std::move(role);
    made.label = std::move(label);
    made.frame = frame;
    made.identifier = std::move(identifier);
    made.value = std::move(value);
    return made;
}

ScreenState screenOf(std::vector<UIElement> elements, std::optional<std::string> title) {
    ScreenState screen;
    screen.title = std::move(title);
    screen.elements = std::move(elements);
    // Expected swipe points rest on this size, such as 361.8 = 0.9 * 402.
    screen.size = Size{402, 874};
    return screen;
}

}  // namespace clipmoor::testing
