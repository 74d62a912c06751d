#include "MacDriver/MacElementHandles.h"

#include "DemoCore/errors/ToolError.h"
#include "MacDriver/MacScreenParser.h"

namespace clipmoor {

ScreenState MacElementHandles::snapshot(const AXApp& app, const AXElement& window, int depth) {
    std::vector<AXElement> fresh;
    window.prepareRead(depth);
    MacNode root = MacNode::read(window, depth, fresh);
    // Whatever the toolkit calls its top-level (a plain widget is a "filler"), it is the window here.
    root.role = "AXWindow";
    // A desktop app's dialog is a top-level of its own rather than a child of the window it covers.
    if (const auto dialog = app.modalOver(window); dialog && depth >= 1) {
        dialog->prepareRead(depth - 1);
        MacNode sheet = MacNode::read(*dialog, depth - 1, fresh);
        sheet.role = "AXSheet";
        root.children.insert(root.children.begin(), std::move(sheet));
    }
    ScreenState screen = MacScreenParser::parse(root);

    std::uint32_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = ++generation_;
        handles_ = std::move(fresh);
    }
    for (auto& element : screen.elements)
        element.handle = handle(generation, static_cast<std::size_t>(element.handle));
    return screen;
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
