#pragma once
// Turns AXe's accessibility tree of a simulator screen into the screen agents see: title, alert,
// keyboard, whether a screen is covered by another, and the flat list of elements in order. Pure;
// never fails; linear in the number of nodes, however deep the tree.

#include <vector>

#include "DemoCore/documents/ScreenSnapshot.h"
#include "SimDriver/AXNode.h"

namespace clipmoor::IOSScreenParser {

ScreenState parse(const std::vector<AXNode>& nodes, Size screenSize);

}  // namespace clipmoor::IOSScreenParser
