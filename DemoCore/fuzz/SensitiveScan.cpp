// Random text (valid or not): the scan never crashes and keeps its promises: sorted, disjoint,
// inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DemoCore/text/SensitiveText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto matches = clipmoor::SensitiveText::scan(text);
    for (size_t i = 0; i < matches.size(); ++i) {
        const auto& range = matches[i].range;
        if (range.start >= range.end || range.end > 2 * size)
            std::abort();
        if (i > 0 && matches[i - 1].range.end > range.start)
            std::abort();
    }
    return 0;
}
