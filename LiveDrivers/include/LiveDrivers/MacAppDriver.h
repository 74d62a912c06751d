#pragma once
// The studio's driver of a desktop app, windowed or behind its tray item. Its one policy of its own
// is pointer filming: while a take records and pointer motion is on, every pointer action first
// moves the real pointer to its target so the film shows it, and leaves it there; otherwise actions
// happen without visible travel and the user's pointer is put back.
//
// Threads: `environment`, `appName`, `makeRecorder` and `setLocale` are safe from any thread; the
// lock guards the environment, the app and the recorder and is held only to copy them.

#include <functional>
#include <memory>
#include <mutex>

#include "DemoCore/time/Clock.h"
#include "FlowEngine/AppDriver.h"
#include "LiveDrivers/DesktopApp.h"

namespace clipmoor {

// A take's recorder that can tell whether it is filming now.
class FilmingRecorder : public TakeRecorder {
  public:
    virtual bool isRecording() const = 0;
};

struct MacAppDriverServices {
    DesktopLauncher launch;
    // The recorder of a take of the process; `prepare` runs at the start of every recording.
    std::function<std::shared_ptr<FilmingRecorder>(std::int32_t pid, bool trackPointer,
                                                   std::function<void()> prepare)>
        makeRecorder;
    // PNG bytes of the process's window, at most `width` pixels wide.
    std::function<std::vector<std::uint8_t>(std::int32_t pid, std::int64_t width)> screenshot;
    std::shared_ptr<const Clock> clock;
};

class MacAppDriver final : public AppDriver {
  public:
    static constexpr double stableSeconds = 0.3;
    static constexpr double reactionSeconds = 0.15;
    static constexpr std::int64_t defaultDepth = 40;
    static constexpr double typingPauseSeconds = 0.045;
    static constexpr double settleAfterLaunchSeconds = 0.5;
    static constexpr std::int64_t screenshotWidth = 800;

    MacAppDriver(FlowTarget target, std::vector<std::string> notes, bool pointerMotion,
                 FlowEnvironment environment, std::shared_ptr<DesktopApp> app, MacAppDriverServices services);

    // The flow's own launch arguments. The locale travels in the environment instead.
    static std::vector<std::string> launchArguments(const FlowEnvironment& environment);
    // The flow's variables, plus LANG and LANGUAGE for its locale: fr_FR gives LANG=fr_FR.UTF-8 and
    // LANGUAGE=fr_FR:fr.
    static std::map<std::string, std::string> launchEnvironment(const FlowEnvironment& environment);

    TargetKind kind() const override { return TargetKind::macos; }
    FlowTarget target() const override { return target_; }
    FlowEnvironment environment() const override;
    std::string appName() const override;
    Seconds stableInterval() const override { return Seconds(stableSeconds); }
    Seconds reactionDelay() const override { return Seconds(reactionSeconds); }

    ScreenState snapshot(std::optional<std::int64_t> depth) override;
    // `fresh` has no meaning for a desktop app: every relaunch quits and starts it again.
    void relaunch(bool fresh) override;
    TapOutcome tap(const std::optional<UIElement>& element, Point point) override;
    std::uint64_t type(const std::string& text) override;
    bool setValue(const std::string& value, const UIElement& element) override;
    std::uint64_t swipe(Point from, Point to, Seconds duration) override;
    Gesture scroll(const std::string& direction, const std::optional<Rect>& area, double amount,
                   Size screen) override;
    std::uint64_t press(const std::string& key) override;
    std::shared_ptr<TakeRecorder> makeRecorder() override;
    std::vector<std::uint8_t> screenshot() override;
    void close() noexcept override;
    std::vector<std::string> notes() const override { return notes_; }
    void setLocale(const std::optional<std::string>& locale) override;

  private:
    std::shared_ptr<DesktopApp> app() const;
    bool filmsPointer() const;

    const FlowTarget target_;
    const std::vector<std::string> notes_;
    const bool pointerMotion_;
    const MacAppDriverServices services_;

    mutable std::mutex mutex_;
    FlowEnvironment environment_;
    std::shared_ptr<DesktopApp> app_;
    std::shared_ptr<FilmingRecorder> recorder_;
};

}  // namespace clipmoor
