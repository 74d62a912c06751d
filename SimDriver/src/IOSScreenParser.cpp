/*
 * Turns an accessibility tree into the flat list of elements a user could see and touch, plus the
 * title, alert, keyboard and modal state. `Tree` numbers the nodes in pre-order and sums up facts
 * per subtree; `flatten` walks the same roots again, using those counts to find each node's
 * number, and drops screens that lie under another. `parse` then looks for a keyboard and an alert
 * among the remaining entries and lists those that pass `listed`. The trees hold pointers into the
 * caller's nodes, which must outlive the call.
 */
#include "SimDriver/IOSScreenParser.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "Text.h"

namespace clipmoor::IOSScreenParser {

namespace {

// Must be lower case, since labels are lowered before they are compared. The number of entries
// also sets the size of seenKeys in parse.
constexpr std::array<std::string_view, 7> keyLabels{"shift",         "delete",  "space", "return",
                                                    "next keyboard", "dictate", "emoji"};

bool isContainer(const std::optional<std::string>& type) {
    return type && (*type == "Application" || *type == "Window");
}

bool isGrouping(const std::optional<std::string>& type) {
    return type && (*type == "Button" || *type == "Cell" || *type == "Link");
}

bool isKeyLabel(std::string_view lowered) {
    return std::find(keyLabels.begin(), keyLabels.end(), lowered) != keyLabels.end();
}

// The frame must overlap the screen by some area: one that merely touches an edge, such as x equal
// to the width, is off screen, and so is one of zero size.
bool onScreen(const Rect& frame, Size size) {
    return frame.width > 0 && frame.height > 0 && frame.x < size.width && frame.y < size.height &&
           frame.x + frame.width > 0 && frame.y + frame.height > 0;
}

// What the covered-screen rule asks of a subtree, computed once per node.
struct Facts {
    std::size_t count = 1;
    bool hasHeading = false;          // the node or a descendant is a Heading
    bool hasLabelledContent = false;  // a descendant (not the node) of a non-container type has a label or id
};

struct Indexed {
    const AXNode* node;
    std::size_t parent;
};

// The largest size_t, which cannot be a real index.
constexpr std::size_t noParent = static_cast<std::size_t>(-1);

// Pre-order indices of every node under the roots, and their facts.
class Tree {
  public:
    explicit Tree(const std::vector<const AXNode*>& roots) {
        std::vector<Indexed> pending;
        // Pushed in reverse so that the first root or child is popped first, which gives
        // pre-order. The explicit stack keeps a deep tree from using up the call stack.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            pending.push_back({*it, noParent});
        while (!pending.empty()) {
            Indexed current = pending.back();
            pending.pop_back();
            const std::size_t index = order_.size();
            order_.push_back(current);
            for (auto child = current.node->children.rbegin(); child != current.node->children.rend();
                 ++child)
                pending.push_back({&*child, index});
        }
        facts_.resize(order_.size());
        // A parent has a lower index than its children, so going backwards finishes each subtree
        // before its facts are added to the parent.
        for (std::size_t i = order_.size(); i-- > 0;) {
            const AXNode& node = *order_[i].node;
            if (node.type && *node.type == "Heading")
                facts_[i].hasHeading = true;
            const std::size_t parent = order_[i].parent;
            if (parent == noParent)
                continue;
            Facts& up = facts_[parent];
            up.count += facts_[i].count;
            up.hasHeading = up.hasHeading || facts_[i].hasHeading;
            // A node's own label counts for its parent and not for itself. Containers do not
            // count, but labelled nodes inside them are still passed up.
            const bool qualifies = !isContainer(node.type) && (node.label || node.identifier);
            up.hasLabelledContent = up.hasLabelledContent || qualifies || facts_[i].hasLabelledContent;
        }
    }

    const Facts& facts(std::size_t index) const { return facts_[index]; }

  private:
    std::vector<Indexed> order_;
    std::vector<Facts> facts_;
};

struct Entry {
    const AXNode* node;
    bool inner;
    std::size_t index;  // pre-order index in the tree
};

struct Pending {
    const AXNode* node;
    std::size_t index;
    std::size_t depth;
    bool inner;
};

std::vector<Entry> flatten(const std::vector<const AXNode*>& roots, const Tree& tree, Size size,
                           std::size_t& covered) {
    std::vector<Entry> entries;
    std::vector<Pending> stack;
    std::size_t nextRoot = 0;
    // Roots are walked one after the other; their indices follow each other in pre-order.
    std::vector<Pending> rootItems;
    for (const AXNode* root : roots) {
        rootItems.push_back({root, nextRoot, 0, false});
        nextRoot += tree.facts(rootItems.back().index).count;
    }
    for (auto it = rootItems.rbegin(); it != rootItems.rend(); ++it)
        stack.push_back(*it);

    std::vector<Pending> children;
    while (!stack.empty()) {
        Pending current = stack.back();
        stack.pop_back();
        const AXNode& node = *current.node;
        entries.push_back({current.node, current.inner, current.index});
        // Parts of a labelled button, cell or link are marked as inner, and so is everything below
        // them. parse does not list them, because the outer element already stands for them, but
        // they still count when it looks for keys, alerts and the title.
        const bool childInner = current.inner || (isGrouping(node.type) && node.label.has_value());

        children.clear();
        // The first child follows its parent, and each sibling starts where the previous subtree
        // ends: for a node at 4 whose first child spans 3 nodes, the children start at 5 and 8.
        std::size_t childIndex = current.index + 1;
        for (const AXNode& child : node.children) {
            children.push_back({&child, childIndex, current.depth + 1, childInner});
            childIndex += tree.facts(childIndex).count;
        }
        // Direct children of a root are left alone; the rule applies from the next level down.
        if (current.depth >= 1) {
            std::vector<std::size_t> screenSized;
            for (std::size_t i = 0; i < children.size(); ++i) {
                const AXNode& child = *children[i].node;
                // On a 400 by 800 screen this asks for at least 360 by 560, so a screen that stops
                // short of a bar still counts. Plain backdrops fail for lack of labelled content.
                if (child.frame.width >= 0.9 * size.width && child.frame.height >= 0.7 * size.height &&
                    tree.facts(children[i].index).hasLabelledContent)
                    screenSized.push_back(i);
            }
            // The last screen-sized sibling is taken as the one in front, and it must contain a
            // heading. The earlier ones are dropped with their subtrees, while smaller siblings
            // stay: with sizes matching at 0 and 2, child 0 goes and children 1 and 2 remain.
            if (!screenSized.empty() && tree.facts(children[screenSized.back()].index).hasHeading &&
                screenSized.size() >= 2) {
                std::vector<Pending> kept;
                std::size_t s = 0;
                for (std::size_t i = 0; i < children.size(); ++i) {
                    if (s + 1 < screenSized.size() && screenSized[s] == i) {
                        covered += tree.facts(children[i].index).count;
                        ++s;
                        continue;
                    }
                    kept.push_back(children[i]);
                }
                children.swap(kept);
            }
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return entries;
}

bool listed(const AXNode& node, bool keyboard, double keyboardTop, bool keysOnly, Size size) {
    const std::string role = node.type.value_or("Other");
    if (role == "Application" || role == "Window")
        return false;
    if (!onScreen(node.frame, size))
        return false;
    if (keyboard) {
        // Without a keyboard node there is no frame to cut at, so just the known key labels are
        // left out. Otherwise everything that starts at or below the keyboard's top goes, with one
        // point of tolerance.
        if (keysOnly) {
            if (node.label && isKeyLabel(simtext::lowerASCII(*node.label)))
                return false;
        } else if (role == "Keyboard" || role == "Key" || node.frame.y >= keyboardTop - 1) {
            return false;
        }
    }
    if (role == "Slider" && node.label && simtext::contains(simtext::lowerASCII(*node.label), "scroll bar"))
        return false;
    // Leaves out full-screen wrappers even if they are labelled: on a 400 by 800 screen, a group
    // of 400 by 700 or more.
    if ((role == "Group" || role == "Other") && node.frame.width >= size.width &&
        node.frame.height >= size.height - 100)
        return false;
    return node.label || node.identifier || node.value;
}

UIElement element(const AXNode& node, std::int64_t handle, Size size) {
    UIElement element;
    element.role = node.type.value_or("Other");
    element.label = node.label;
    element.identifier = node.identifier;
    element.value = node.value;
    element.frame = node.frame;
    element.enabled = node.enabled;
    element.focused = false;
    element.handle = handle;
    for (const AXNode& child : node.children) {
        // When a control wraps another of the same type, such as a switch inside a switch row, the
        // centre of the outer frame may miss the part that reacts. The first such child on screen
        // supplies the point instead.
        if (child.type == node.type && onScreen(child.frame, size)) {
            element.activationPoint = child.frame.center();
            break;
        }
    }
    return element;
}

}  // namespace

ScreenState parse(const std::vector<AXNode>& nodes, Size size) {
    ScreenState screen;
    screen.size = size;
    std::vector<const AXNode*> roots;
    for (const AXNode& node : nodes)
        if (node.type && *node.type == "Application")
            roots.push_back(&node);
    // Without an Application node the first node stands in as the root, so a partial tree still
    // gives a result.
    if (roots.empty() && !nodes.empty())
        roots.push_back(&nodes.front());
    if (roots.empty())
        return screen;

    const Tree tree(roots);
    std::size_t covered = 0;
    const std::vector<Entry> entries = flatten(roots, tree, size, covered);

    const AXNode* keyboardNode = nullptr;
    std::array<bool, keyLabels.size()> seenKeys{};
    for (const Entry& entry : entries) {
        const AXNode& node = *entry.node;
        if (!keyboardNode &&
            ((node.type && *node.type == "Keyboard") || (node.identifier && *node.identifier == "inputView")))
            keyboardNode = &node;
        if (node.label) {
            const std::string lowered = simtext::lowerASCII(*node.label);
            for (std::size_t k = 0; k < keyLabels.size(); ++k)
                if (lowered == keyLabels[k])
                    seenKeys[k] = true;
        }
    }
    const auto distinctKeys = std::count(seenKeys.begin(), seenKeys.end(), true);
    // Three different key labels are needed when there is no keyboard node, so a screen with its
    // own "delete" and "return" buttons is not mistaken for one. Repeats of a label count once.
    const bool keyboard = keyboardNode != nullptr || distinctKeys > 2;
    const bool keysOnly = keyboard && keyboardNode == nullptr;
    const double keyboardTop = keyboardNode ? keyboardNode->frame.y : 0;

    std::size_t begin = 0;
    std::size_t end = entries.size();
    const AXNode* alertNode = nullptr;
    // Searching backwards picks the last alert or sheet, and listing then begins at that node,
    // which hides what comes before it.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const AXNode& node = *entries[i].node;
        if ((node.type && (*node.type == "Alert" || *node.type == "Sheet")) ||
            (node.subrole && simtext::lowerASCII(*node.subrole) == "alert")) {
            alertNode = &node;
            begin = i;
            end = std::min(entries.size(), i + tree.facts(entries[i].index).count);
            break;
        }
    }

    for (std::size_t i = begin; i < end; ++i) {
        const Entry& entry = entries[i];
        if (entry.inner)
            continue;
        const AXNode& node = *entry.node;
        if (!listed(node, keyboard, keyboardTop, keysOnly, size))
            continue;
        // Drops a text that repeats the label of the element listed just before it, as when a
        // heading "Settings" is followed by the text "Settings". A text with an identifier is
        // kept, since it can be addressed by it.
        if (node.type && *node.type == "StaticText" && !node.identifier && !screen.elements.empty() &&
            screen.elements.back().label == node.label)
            continue;
        // The handle is the position counted from the start of the listed range, so it has gaps
        // where entries were skipped, and it starts anew at an alert: entry 43 under an alert at
        // 40 gets 3.
        screen.elements.push_back(element(node, static_cast<std::int64_t>(i - begin), size));
    }

    // Searches all entries, not just those of the alert, so the title still names the screen
    // behind it.
    for (const Entry& entry : entries) {
        if (entry.node->type && *entry.node->type == "Heading" && entry.node->label) {
            screen.title = entry.node->label;
            break;
        }
    }
    if (alertNode)
        screen.alert = alertNode->label.value_or("alert");
    screen.keyboard = keyboard;
    // A dropped screen means that another one lies over it. An alert by itself does not set this.
    screen.modal = covered > 0;
    screen.animating = false;
    return screen;
}

}  // namespace clipmoor::IOSScreenParser
