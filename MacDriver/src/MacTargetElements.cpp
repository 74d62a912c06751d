#include "MacDriver/MacTargetElements.h"

#include <algorithm>
#include <string_view>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacTarget.h"

namespace clipmoor {

namespace {

class TargetHost final : public MacTargetElements::Host {
  public:
    TargetHost(std::shared_ptr<MacTarget> target, std::shared_ptr<AccessibilityBackend> accessibility)
        : target_(std::move(target)), accessibility_(std::move(accessibility)) {}
    const std::string& name() const override { return target_->name(); }
    bool running() const override { return target_->isRunning(); }
    // The process showing the window holds the interface (a launcher may have started it).
    AXApp app() const override { return AXApp::forPid(*accessibility_, target_->windowPid()); }
    std::optional<Rect> windowFrame() const override { return target_->windowFrame(); }
    void bringToFront() override { target_->bringToFront(); }
    void placeDialogs() override { target_->placeDialogs(); }
    std::optional<ShownDialog> coveringDialog() const override {
        if (const auto dialog = target_->coveringDialog())
            return ShownDialog{dialog->title, dialog->frame};
        return std::nullopt;
    }
    std::vector<Rect> popupFrames() const override { return target_->popupFrames(); }
    MacInput& input() override { return target_->input(); }
    void pause(double seconds) override { clock_.sleep(std::chrono::duration<double>(seconds)); }

  private:
    std::shared_ptr<MacTarget> target_;
    std::shared_ptr<AccessibilityBackend> accessibility_;
    SystemClock clock_;
};

constexpr int checkBoxReads = 5;
constexpr double checkBoxPause = 0.1;

}  // namespace

MacTargetElements::MacTargetElements(std::shared_ptr<MacTarget> target,
                                     std::shared_ptr<AccessibilityBackend> accessibility)
    : host_(std::make_shared<TargetHost>(std::move(target), std::move(accessibility))) {}

MacTargetElements::MacTargetElements(std::shared_ptr<Host> host) : host_(std::move(host)) {}

ScreenState MacTargetElements::snapshot(int depth) {
    host_->placeDialogs();
    const AXApp app = host_->app();
    const std::optional<ShownDialog> covering = host_->coveringDialog();
    const auto window = app.window(covering);
    if (!window) {
        if (!host_->running())
            throw ToolError(
                "mac_no_window",
                host_->name() +
                    " is no longer running (its process has ended). Relaunch it with launch_app.");
        // The desktop still shows its window: the app does not answer its accessibility now (it runs
        // a dialog, or works). A relaunch would lose what it holds.
        if (host_->windowFrame())
            throw ToolError("driver", host_->name() +
                                          " is not answering (busy or showing a dialog); observe again in a "
                                          "moment.");
        throw ToolError("mac_no_window",
                        host_->name() + " has no window (closed or minimised?). Relaunch with launch_app.");
    }
    return handles_.snapshot(app, *window, depth, host_->windowFrame(), covering, host_->popupFrames());
}

std::string MacTargetElements::press(std::int64_t handle) {
    const AXElement element = handles_.lookup(handle);
    host_->bringToFront();
    const auto role = element.role();
    // A tap on a text input only puts the focus there. Its own action is no press: GTK's "activate"
    // is Return in the field, which submits the form or answers the dialog it sits in.
    if ((role && isTextInputRole(*role)) || element.editable()) {
        if (element.focus())
            return "ax_press";
        return clickCentre(element, handle);
    }
    // A menu item is clicked where it shows, as a user would: an app may run the dialog the item
    // opens inside the accessibility request that pressed it (GTK 3 then answers nobody until the
    // dialog closes; Qt answers that request only then).
    if (role == "AXMenuItem") {
        if (const auto frame = element.frame(); frame && !frame->isEmpty())
            return clickCentre(element, handle);
    }
    const auto actions = element.actionNames();
    const auto before = element.value();

    const bool canPress = std::find(actions.begin(), actions.end(), "AXPress") != actions.end();
    if (canPress && element.press()) {
        if (role != "AXCheckBox" || !before)
            return "ax_press";
        for (int read = 0; read < checkBoxReads; ++read) {
            host_->pause(checkBoxPause);
            if (element.value() != before)
                return "ax_press";
        }
        // The app took the press but the box did not change: a real click may.
        if (!element.frame())
            return "ax_press";
        return clickCentre(element, handle);
    }
    return clickCentre(element, handle);
}

std::string MacTargetElements::clickCentre(const AXElement& element, std::int64_t handle) {
    const auto frame = element.frame();
    if (!frame)
        throw ToolError("driver", "The element has no frame to click.");
    const Point centre = frame->center();
    const Point offset = handles_.screenOffset(handle);
    host_->input().click(Point{centre.x + offset.x, centre.y + offset.y}, true);
    return "click";
}

Rect MacTargetElements::requireWindow() const {
    const auto frame = host_->windowFrame();
    if (!frame)
        throw ToolError("driver", host_->name() + " has no window.");
    return *frame;
}

void MacTargetElements::click(Point point, bool restoringPointer) {
    const Rect window = requireWindow();
    const Point at = MacTargetGeometry::screenPoint(window, point, host_->name());
    host_->bringToFront();
    host_->input().click(at, restoringPointer);
}

void MacTargetElements::movePointer(Point point) noexcept {
    try {
        const auto window = host_->windowFrame();
        if (!window)
            return;
        host_->input().movePointer(MacTargetGeometry::screenPoint(*window, point, host_->name()));
    } catch (...) {
        // A glide is only for show; a point off the window is not worth failing the action for.
    }
}

bool MacTargetElements::setValue(const std::string& value, std::int64_t handle) {
    return handles_.lookup(handle).setValue(value);
}

void MacTargetElements::scroll(std::int32_t dx, std::int32_t dy, Point point, bool restoringPointer) {
    const Rect window = requireWindow();
    const Point at = MacTargetGeometry::screenPoint(window, point, host_->name());
    host_->bringToFront();
    host_->input().scroll(dx, dy, at, restoringPointer);
}

void MacTargetElements::drag(Point from, Point to, double seconds, bool restoringPointer) {
    const Rect window = requireWindow();
    const Point start = MacTargetGeometry::screenPoint(window, from, host_->name());
    const Point end = MacTargetGeometry::screenPoint(window, to, host_->name());
    host_->bringToFront();
    host_->input().drag(start, end, seconds, restoringPointer);
}

}  // namespace clipmoor
