// Any bytes: parsing either fails cleanly or gives a value whose text reads back equal, and the quick
// reader, where it gives a value, gives the full reader's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto quick = clipmoor::jsonreaders::readQuickly(text);
    clipmoor::JSONValue value;
    try {
        value = clipmoor::jsonreaders::readFully(text);
    } catch (const clipmoor::JSONDecodingError&) {
        if (quick)
            std::abort();
        return 0;
    }
    if (quick && quick->encode() != value.encode())
        std::abort();
    // Text never holds a NaN, so every parsed value writes and reads back equal.
    std::string written = value.encode();
    if (!(clipmoor::JSONValue::parse(written) == value))
        std::abort();
    (void)value.encode(true);
    (void)value.hash();
    return 0;
}
