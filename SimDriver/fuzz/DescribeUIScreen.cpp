// Any bytes as a describe-ui answer: reading fails cleanly or gives nodes that the screen parser
// turns into a screen whose elements all lie on it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SimDriver/IOSScreenParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto nodes = clipmoor::AXNode::readSnapshot(text);
    if (!nodes)
        return 0;
    const clipmoor::Size screenSize{402, 874};
    clipmoor::ScreenState screen = clipmoor::IOSScreenParser::parse(*nodes, screenSize);
    for (const auto& element : screen.elements) {
        if (element.frame.width <= 0 || element.frame.height <= 0 || element.frame.x >= screenSize.width ||
            element.frame.y >= screenSize.height || element.handle < 0)
            std::abort();
    }
    if (!(clipmoor::IOSScreenParser::parse(*nodes, screenSize) == screen))
        std::abort();
    return 0;
}
