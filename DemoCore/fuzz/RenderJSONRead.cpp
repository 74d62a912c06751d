// render.json readers see files written by older versions and edited by hand: any bytes must end in
// a document or an error, and a document that reads must write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DemoCore/documents/DocumentCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clipmoor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto& migrations = DocumentCoding::renderMigrations();
    std::string written;
    try {
        written =
            json::encode(DocumentCoding::decodeRenderDocument(text, "render.json", migrations)).encode(true);
    } catch (const std::exception&) {
        return 0;
    }
    if (json::encode(DocumentCoding::decodeRenderDocument(written, "render.json", migrations)).encode(true) !=
        written) {
        __builtin_trap();
    }
    return 0;
}
