// Any bytes: parsing either fails cleanly or gives a value whose text reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "DemoCore/json/JSONValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    clipmoor::JSONValue value;
    try {
        value = clipmoor::JSONValue::parse(text);
    } catch (const clipmoor::JSONDecodingError&) {
        return 0;
    }
    // Text never holds a NaN, so every parsed value writes and reads back equal.
    std::string written = value.encode();
    if (!(clipmoor::JSONValue::parse(written) == value))
        std::abort();
    (void)value.encode(true);
    (void)value.hash();
    return 0;
}
