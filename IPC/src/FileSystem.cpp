/*
 * Passes the size-capped read straight to DemoCore's regular-file reader, adding no checks.
 */
#include "FileSystem.h"

#include "DemoCore/documents/AtomicFile.h"

namespace clipmoor {

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit) {
    return readRegularFile(file, limit);
}

}  // namespace clipmoor
