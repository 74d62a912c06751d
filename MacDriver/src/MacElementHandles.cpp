#include "MacDriver/MacElementHandles.h"

#include <algorithm>
#include <cmath>

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacScreenParser.h"

namespace clipmoor {

namespace {

void shift(MacNode& node, Point by) {
    node.frame.x += by.x;
    node.frame.y += by.y;
    for (auto& child : node.children)
        shift(child, by);
}

// Where the toolkit's window content starts on screen: GTK 4 keeps room for its shadow around the
// content inside the desktop's window, the same on each side.
Point contentOrigin(const Rect& content, const Rect& onScreen) {
    return Point{onScreen.x + std::max(0.0, (onScreen.width - content.width) / 2),
                 onScreen.y + std::max(0.0, (onScreen.height - content.height) / 2)};
}

void shiftHandles(const MacNode& node, Point by, std::vector<Point>& offsets) {
    const auto index = static_cast<std::size_t>(node.handle);
    if (index < offsets.size()) {
        offsets[index].x += by.x;
        offsets[index].y += by.y;
    }
    for (const auto& child : node.children)
        shiftHandles(child, by, offsets);
}

// GTK 4 places a popover's elements relative to its own window, but the popover from the origin of
// the control that opened it: each menu of such a tree is moved onto the app's popup window of its size.
void placePopovers(MacNode& node, const std::vector<Rect>& popups, std::vector<Point>& offsets) {
    if (node.role == "AXMenu" && node.windowRelative) {
        for (const Rect& popup : popups) {
            if (std::abs(popup.width - node.frame.width) <= 1 &&
                std::abs(popup.height - node.frame.height) <= 1) {
                const Point by{popup.x - node.frame.x, popup.y - node.frame.y};
                shift(node, by);
                shiftHandles(node, by, offsets);
                return;
            }
        }
    }
    for (auto& child : node.children)
        placePopovers(child, popups, offsets);
}

}  // namespace

ScreenState MacElementHandles::snapshot(const AXApp& app, const AXElement& window, int depth,
                                        std::optional<Rect> onScreen,
                                        const std::optional<ShownDialog>& covering,
                                        const std::vector<Rect>& popups) {
    std::vector<AXElement> fresh;
    window.prepareRead(depth);
    MacNode root = MacNode::read(window, depth, fresh);
    // Whatever the toolkit calls its top-level (a plain widget is a "filler"), it is the window here.
    root.role = "AXWindow";
    std::vector<Point> offsets(fresh.size());
    if (onScreen) {
        if (root.windowRelative) {
            const Point origin = contentOrigin(root.frame, *onScreen);
            offsets.assign(fresh.size(), Point{origin.x - root.frame.x, origin.y - root.frame.y});
            shift(root, offsets.front());
            placePopovers(root, popups, offsets);
        }
        root.frame = *onScreen;
    }
    // A desktop app's dialog is a top-level of its own rather than a child of the window it covers.
    if (depth >= 1) {
        std::optional<MacNode> sheet;
        if (const auto dialog = app.modalOver(window, covering)) {
            dialog->prepareRead(depth - 1);
            sheet = MacNode::read(*dialog, depth - 1, fresh);
            // Its positions are relative to its own window, which the desktop places.
            Point offset = offsets.empty() ? Point{} : offsets.front();
            if (sheet->windowRelative && covering) {
                const Point origin = contentOrigin(sheet->frame, covering->frame);
                offset = Point{origin.x - sheet->frame.x, origin.y - sheet->frame.y};
            }
            shift(*sheet, offset);
            offsets.resize(fresh.size(), offset);
        } else if (covering && root.title != covering->title) {
            // The desktop shows a dialog whose elements the app does not tell (yet): the window's
            // elements under it cannot be reached, so none are listed as if they could.
            sheet.emplace();
            sheet->title = covering->title + "; its elements cannot be read yet, observe again in a moment";
            sheet->frame = covering->frame;
            // Its handle reaches nothing: there is no element of the app to press.
            sheet->handle = static_cast<std::int64_t>(fresh.size());
            fresh.emplace_back();
            offsets.resize(fresh.size());
        }
        if (sheet) {
            sheet->role = "AXSheet";
            root.children.insert(root.children.begin(), std::move(*sheet));
        }
    }
    ScreenState screen = MacScreenParser::parse(root);

    std::uint32_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = ++generation_;
        handles_ = std::move(fresh);
        offsets_ = std::move(offsets);
    }
    for (auto& element : screen.elements)
        element.handle = handle(generation, static_cast<std::size_t>(element.handle));
    return screen;
}

Point MacElementHandles::screenOffset(std::int64_t handle) const {
    const auto index = static_cast<std::size_t>(static_cast<std::uint64_t>(handle) & 0xFFFFFFFFu);
    std::lock_guard lock(lock_);
    return index < offsets_.size() ? offsets_[index] : Point{};
}

AXElement MacElementHandles::lookup(std::int64_t handle) const {
    const auto bits = static_cast<std::uint64_t>(handle);
    const auto generation = static_cast<std::uint32_t>(bits >> 32);
    const auto index = static_cast<std::size_t>(bits & 0xFFFFFFFFu);
    std::lock_guard lock(lock_);
    if (handle < 0 || generation != generation_ || generation == 0 || index >= handles_.size())
        throw ToolError("element_not_found", "The element is gone; observe the screen again.");
    return handles_[index];
}

}  // namespace clipmoor
