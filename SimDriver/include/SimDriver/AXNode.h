#pragma once
// One element of AXe's accessibility snapshot (describe-ui), read leniently: odd values count as
// absent, a bad child makes its parent's child list empty, and a bad top-level node makes the whole
// snapshot unreadable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/geometry/Geometry.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor {

struct AXNode {
    std::optional<std::string> type;
    std::optional<std::string> label;       // "AXLabel"; empty counts as absent
    std::optional<std::string> identifier;  // "AXUniqueId"; empty counts as absent
    std::optional<std::string> value;       // "AXValue" as text
    Rect frame;
    bool enabled = true;
    std::optional<std::string> subrole;
    std::vector<AXNode> children;

    // Nodes this many levels below the top are not read: their parent's child list counts as
    // unreadable, so a hostile tree cannot exhaust the stack of anything that walks it.
    static constexpr std::size_t maxDepth = 512;

    // The node, then each child's flattened list, in pre-order.
    std::vector<const AXNode*> flattened() const;

    // The text that "AXValue" stores: true "1", false "0", integral numbers without a decimal
    // point, other numbers in their shortest form, non-empty strings as they are; else none.
    static std::optional<std::string> valueText(const JSONValue& value);

    // The top-level nodes of a describe-ui answer; none when it is not a JSON array of readable nodes.
    static std::optional<std::vector<AXNode>> readSnapshot(std::string_view json);

    bool operator==(const AXNode&) const = default;
};

}  // namespace clipmoor
