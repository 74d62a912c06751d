#pragma once
// The studio: the one object that carries out the agent's filming tools. It owns the prepared app
// session, the last observed screen, the take being recorded and the session's owner, and runs tool
// calls on that state strictly one after another.
//
// Threads: `handle` and `shutdown` run on the caller's thread (the IPC server's request threads)
// and take the serial gate, so one call at a time works on the state, in arrival order, including
// every wait for the driver. `status`, `noteActivity` and `ownerSummary` never wait for the gate:
// they read a small record under one short lock, which is never held across a driver call. Waits
// sleep on the injected clock with the studio's stop token; `shutdown` requests the stop first,
// so a call waiting for a screen ends at once instead of holding the gate.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/doctor/FolderAccessProbe.h"
#include "DemoCore/documents/ElementSelector.h"
#include "DemoCore/documents/ProjectLibrary.h"
#include "DemoCore/documents/ScreenSnapshot.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"
#include "FlowEngine/ActiveTake.h"
#include "FlowEngine/AppDriver.h"
#include "FlowEngine/SerialGate.h"
#include "FlowEngine/SessionOwnership.h"
#include "FlowEngine/StudioCaller.h"
#include "FlowEngine/StudioEnvironment.h"
#include "FlowEngine/StudioSettings.h"
#include "FlowEngine/ToolArguments.h"

namespace clipmoor {

struct StudioSession {
    std::string id;
    std::shared_ptr<AppDriver> driver;
    // The library project the session's takes are filed under.
    std::string project;
};

class Studio {
  public:
    using Seconds = std::chrono::duration<double>;
    // The doctor tool's report for the raw arguments and the working directory's path.
    using Doctor = std::function<JSONValue(const JSONValue& arguments, const std::string& directory)>;

    struct Dependencies {
        StudioSettings settings;
        std::shared_ptr<DriverProvider> drivers;
        SessionOwnership ownership;
        // Waits, deadlines and step times; outlives the studio.
        const Clock& clock;
        // Probes the working directory and library folders; none probes nothing.
        FolderAccess* folders = nullptr;
        // The working directory of a call that names none.
        std::filesystem::path home;
        // Answers "doctor" when that name reaches the studio; none answers with the studio's rows.
        Doctor doctor;
        // Projects for list_targets and the doctor's machine rows; none lists no projects and
        // leaves those rows out.
        std::shared_ptr<StudioEnvironment> environment;
        // The app's log: one line per finished take; none logs nothing.
        std::function<void(const std::string&)> log;
    };

    explicit Studio(Dependencies dependencies);
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    // One tool call. Throws only ToolError.
    JSONValue handle(const std::string& tool, const JSONValue& arguments,
                     const std::optional<std::string>& cwd, const std::optional<StudioCaller>& caller);
    // Refreshes the owner's last call when the caller is the owner. Never waits for the gate.
    void noteActivity(const std::optional<StudioCaller>& caller);
    // null without an owner; else {"client", "idle_s", "yours"}.
    JSONValue ownerSummary(const std::optional<StudioCaller>& caller) const;
    // {"session": id or null, "app": name or null, "take": id or null}; never waits for the gate.
    JSONValue status() const;
    // Stops the waits of a running call, then (holding the gate) stops a running take's recorder,
    // closes the session's driver and shuts down the studio's own simulators. Never throws.
    void shutdown() noexcept;

    // The seven action tools' entry (also the way replayed steps run). Needs the gate held.
    JSONValue perform(const std::string& tool, const ActionArgs& arguments);
    // Waits until the element is on screen (or gone); throws "timeout" with the screen as details.
    void waitFor(const ElementSelector& selector, bool gone, Seconds timeout, AppDriver& driver);
    void keepStepSpacing();

    // The studio's doctor rows for the doctor tool's arguments; runs outside the gate and only reads
    // the session and take. Throws ToolError "bad_request" for bad arguments.
    std::vector<DoctorCheck> doctor(const JSONValue& arguments, const std::optional<std::string>& cwd);

    static bool isInputAction(std::string_view tool);
    static bool isSessionTool(std::string_view tool);
    static bool isReplacingTool(std::string_view tool);

  private:
    friend struct StudioTestAccess;

    // Dispatch and the gate's companions.
    JSONValue dispatch(const std::string& tool, const JSONValue& arguments,
                       const std::filesystem::path& directory, const std::optional<StudioCaller>& caller);
    void checkFolderAccess(const std::string& tool, const std::filesystem::path& directory);
    void recordFailure(const std::string& tool, const ToolError& error);
    const StudioSession& requireSession() const;

    // Targets and preparation.
    JSONValue listTargets(const JSONValue& arguments, const std::filesystem::path& directory,
                          const std::optional<StudioCaller>& caller);
    JSONValue prepare(const std::variant<PrepareIOS, PrepareMac>& arguments,
                      const std::filesystem::path& directory);
    JSONValue launchApp(const SessionArgs& arguments);
    JSONValue observe(const SessionArgs& arguments);
    JSONValue screenshot(const SessionArgs& arguments);
    StudioSession session(const std::optional<std::string>& id) const;

    // Takes.
    JSONValue startTake(const SessionArgs& arguments);
    JSONValue endTake(const SessionArgs& arguments);
    TakeLog finishTake();
    JSONValue takeResult(const TakeLog& log) const;
    std::optional<TakeDisplay> measureDisplay(const std::filesystem::path& video,
                                              std::optional<Size> screenSize,
                                              std::optional<double> scale) const;
    void writeTakeFiles();

    // Flows.
    JSONValue saveFlow(const FlowArgs& arguments);
    JSONValue replayFlow(const FlowArgs& arguments, const std::filesystem::path& directory);
    JSONValue retake(const FlowArgs& arguments, const std::filesystem::path& directory);
    JSONValue replay(const Flow& flow, const std::string& replayOf, const std::filesystem::path& directory);
    StudioSession sessionForFlow(const Flow& flow, const std::filesystem::path& directory);
    void runFlowStep(const FlowStep& step, AppDriver& driver);
    JSONValue compareWithSourceTake(const TakeLog& log, const std::optional<std::string>& sourceTake) const;

  public:
    static std::string stepLine(const TakeStep& step);
    static void applyCaptionTranslations(const std::map<std::string, std::vector<std::string>>& translations,
                                         Flow& flow);
    static std::string captionListEntry(std::size_t position, const FlowStep& step);
    static bool sessionTargetMatches(const FlowTarget& current, const FlowTarget& wanted);

  private:
    // Doctor rows of the studio's own state.
    DoctorCheck folderAccessCheck(const std::filesystem::path& directory);
    DoctorCheck sessionCheck() const;

    // Ownership.
    void checkOwnership(const std::string& tool, const std::optional<StudioCaller>& caller, bool takeOver);
    void noteCall(const std::string& tool, const std::optional<StudioCaller>& caller);
    ToolError busyError(const std::string& tool, const SessionOwner& owner, double idle) const;

    // Screens.
    ScreenState settle(AppDriver& driver, std::optional<std::int64_t> depth, Seconds timeout,
                       std::optional<Seconds> stable);
    const ScreenState& adoptScreen(ScreenState screen, std::string digest);
    ScreenState screenBeforeAction(AppDriver& driver);
    ScreenState settleAfterInput(AppDriver& driver);
    std::string screenId() const;
    JSONValue formattedScreen() const;
    JSONValue format(const ScreenState& screen) const;
    std::string formattedLine(std::int64_t index, const UIElement& element) const;

    // Targeting.
    UIElement resolveElement(const ElementSelector& selector, AppDriver& driver);
    UIElement resolveIndex(std::int64_t index, const std::optional<std::string>& screenId, AppDriver& driver);
    ToolError targetingError(const ElementSelector& selector, const ScreenState& screen,
                             std::size_t matches) const;

  public:
    static ElementSelector flowSelector(const UIElement& element, const ScreenState& screen);
    static std::optional<std::string> loginWallKind(const ScreenState& screen);
    static std::vector<JSONValue> firstScreenWarnings(const ScreenState& screen);

  private:
    // Step recording.
    struct StepRecord {
        const ScreenState& before;
        const ScreenState& after;
        std::uint64_t at = 0;
        FlowStep flowStep;
        TakeEvent event;
        bool ok = true;
        std::optional<std::string> note;
        std::optional<std::uint64_t> end;
        bool lateChangeCheck = true;
    };
    void recordStep(StepRecord record);
    JSONValue actionResult(JSONValue::Object object, bool ok) const;

    // Handlers.
    JSONValue tap(const ActionArgs& arguments, AppDriver& driver);
    JSONValue typeText(const ActionArgs& arguments, AppDriver& driver);
    JSONValue swipe(const ActionArgs& arguments, AppDriver& driver);
    JSONValue scroll(const ActionArgs& arguments, AppDriver& driver);
    JSONValue press(const ActionArgs& arguments, AppDriver& driver);
    JSONValue waitForTool(const ActionArgs& arguments, AppDriver& driver);
    JSONValue mark(const ActionArgs& arguments);

    // Time: host-clock nanoseconds on the injected clock, and sleeps that end on shutdown.
    std::uint64_t hostNow() const;
    void sleep(Seconds duration);

    // State changes that `status` reports go through these, under the state lock.
    void setSession(std::optional<StudioSession> session);
    void setTake(std::optional<ActiveTake> take);
    void setOwner(std::optional<SessionOwner> owner);
    std::optional<SessionOwner> currentOwner() const;

    StudioSettings settings_;
    std::shared_ptr<DriverProvider> drivers_;
    SessionOwnership ownership_;
    const Clock& clock_;
    FolderAccess* folders_;
    std::filesystem::path home_;
    Doctor doctor_;
    std::shared_ptr<StudioEnvironment> environment_;
    std::function<void(const std::string&)> log_;
    ProjectLibrary library_;
    SerialGate gate_;
    std::stop_source stops_;

    // Held by the gate holder; read by `status` through the reported copy below.
    std::optional<StudioSession> session_;
    std::optional<ScreenState> screen_;
    std::string screenDigest_;
    std::int64_t screenNumber_ = 0;
    std::int64_t sessionCounter_ = 0;
    std::optional<ActiveTake> take_;
    // A finished take whose documents could not be written yet: end_take writes them again.
    struct UnwrittenTake {
        TakeLog log;
        Flow flow;
        std::filesystem::path directory;
        bool logWritten = false;
    };
    std::optional<UnwrittenTake> unwritten_;
    bool keyboardStuck_ = false;
    // Texts typed with `mask` in this app's life: never shown in returned screens.
    std::vector<std::string> maskedTexts_;

    mutable std::mutex stateMutex_;
    std::optional<SessionOwner> owner_;
    struct Reported {
        std::optional<std::string> sessionId;
        std::optional<std::string> appName;
        std::optional<std::string> takeId;
    } reported_;
};

}  // namespace clipmoor
