/*
 * Answers accessibility calls from public fields, so a test can change the element between two
 * calls and the next call sees the change. AXElement handles share ownership of the object with
 * the test, which can therefore read the counters and logs through its own pointer after the code
 * under test has run. Calls that act on the element are recorded first and then return the result
 * set in advance.
 */
#pragma once
// A scripted accessibility element for tests: facts set by hand, children built as a tree, and a
// log of what was asked of it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MacDriver/Accessibility.h"

namespace clipmoor::testing {

// Create objects with make(): element() calls shared_from_this(), which throws when no shared_ptr
// owns the object.
class FakeAccessible final : public AccessibleObject, public std::enable_shared_from_this<FakeAccessible> {
  public:
    AXFacts facts_;
    // When false, only facts() stops answering. The role, value, frame and children can still be
    // read one by one.
    bool answers = true;
    std::vector<std::shared_ptr<FakeAccessible>> kids;
    std::vector<std::string> actions;
    bool pressWorks = true;
    bool focusWorks = true;
    bool acceptsValue = true;
    bool editableText = false;
    // Values read one after the other by `value()` (the last one repeats); the facts' value when empty.
    std::vector<std::optional<std::string>> valueReads;
    // Runs inside press() after the count and before pressWorks is read, so it can change the tree
    // and also the result of that same press.
    std::function<void()> onPress;

    int presses = 0;
    int focuses = 0;
    int valueReadCount = 0;
    std::vector<std::string> valuesSet;

    static std::shared_ptr<FakeAccessible> make(std::string role,
                                                std::optional<std::string> title = std::nullopt,
                                                Rect frame = Rect(0, 0, 10, 10)) {
        auto made = std::make_shared<FakeAccessible>();
        made->facts_.role = std::move(role);
        made->facts_.title = std::move(title);
        made->facts_.position = Point{frame.x, frame.y};
        made->facts_.size = Size{frame.width, frame.height};
        return made;
    }
    // Returns the child, so a tree can be built while keeping a pointer to each part.
    std::shared_ptr<FakeAccessible> add(std::shared_ptr<FakeAccessible> child) {
        kids.push_back(child);
        return child;
    }
    AXElement element() { return AXElement(shared_from_this()); }

    std::optional<AXFacts> facts(bool withChildren) override {
        // A silent element is told apart from one with empty facts by returning no value at all.
        if (!answers)
            return std::nullopt;
        AXFacts copy = facts_;
        if (withChildren)
            copy.children = children();
        return copy;
    }
    std::vector<AXElement> children() override {
        std::vector<AXElement> list;
        for (const auto& kid : kids)
            list.emplace_back(kid);
        return list;
    }
    std::optional<std::string> role() override { return facts_.role; }
    std::optional<std::string> value() override {
        ++valueReadCount;
        if (valueReads.empty())
            return facts_.value;
        // The counter is already raised, so the first read takes index 0. With two values, the
        // third read gives min(2, 1) = 1, the last one again. Reads made while the list was empty
        // count too, so a list filled in later starts further along.
        const auto index =
            std::min<std::size_t>(static_cast<std::size_t>(valueReadCount - 1), valueReads.size() - 1);
        return valueReads[index];
    }
    std::optional<Rect> frame() override {
        // A frame needs both parts, so clearing either one simulates an element without a place on
        // screen.
        if (!facts_.position || !facts_.size)
            return std::nullopt;
        return AXElement::frame(facts_.position, facts_.size);
    }
    std::vector<std::string> actionNames() override { return actions; }
    bool press() override {
        ++presses;
        if (onPress)
            onPress();
        return pressWorks;
    }
    bool editable() override { return editableText; }
    bool setValue(const std::string& value) override {
        // Only the log changes. value() keeps returning the old text unless the test changes it,
        // even when the call reports success.
        valuesSet.push_back(value);
        return acceptsValue;
    }
    bool focus() override {
        ++focuses;
        return focusWorks;
    }
};

}  // namespace clipmoor::testing
