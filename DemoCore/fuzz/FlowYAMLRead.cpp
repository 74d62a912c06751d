// Flow files come from outside: reading any bytes must end in a flow or an error, within the caps,
// and a flow that reads must write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DemoCore/documents/DocumentCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        written =
            DocumentCoding::flowYAML(DocumentCoding::decodeFlow(text, DocumentCoding::flowMigrations()));
    } catch (const std::exception&) {
        return 0;
    }
    if (DocumentCoding::flowYAML(DocumentCoding::decodeFlow(written, DocumentCoding::flowMigrations())) !=
        written) {
        __builtin_trap();
    }
    return 0;
}
