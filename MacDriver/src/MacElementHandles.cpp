#include "MacDriver/MacElementHandles.h"

#include <algorithm>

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

}  // namespace

ScreenState MacElementHandles::snapshot(const AXApp& app, const AXElement& window, int depth,
                                        std::optional<Rect> onScreen,
                                        const std::optional<std::string>& modalTitle) {
    std::vector<AXElement> fresh;
    window.prepareRead(depth);
    MacNode root = MacNode::read(window, depth, fresh);
    // Whatever the toolkit calls its top-level (a plain widget is a "filler"), it is the window here.
    root.role = "AXWindow";
    // A desktop app's dialog is a top-level of its own rather than a child of the window it covers.
    if (const auto dialog = app.modalOver(window, modalTitle); dialog && depth >= 1) {
        dialog->prepareRead(depth - 1);
        MacNode sheet = MacNode::read(*dialog, depth - 1, fresh);
        sheet.role = "AXSheet";
        root.children.insert(root.children.begin(), std::move(sheet));
    }
    Point offset;
    if (onScreen) {
        if (root.windowRelative) {
            const Point origin = contentOrigin(root.frame, *onScreen);
            offset = Point{origin.x - root.frame.x, origin.y - root.frame.y};
            shift(root, offset);
        }
        root.frame = *onScreen;
    }
    ScreenState screen = MacScreenParser::parse(root);

    std::uint32_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = ++generation_;
        handles_ = std::move(fresh);
        screenOffset_ = offset;
    }
    for (auto& element : screen.elements)
        element.handle = handle(generation, static_cast<std::size_t>(element.handle));
    return screen;
}

Point MacElementHandles::screenOffset() const {
    std::lock_guard lock(lock_);
    return screenOffset_;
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
