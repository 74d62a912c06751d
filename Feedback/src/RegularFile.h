#pragma once
// Attached files are opened the one safe way: without blocking (a FIFO never stalls the upload),
// without following a final link at upload time, and read only when fstat shows a regular file.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "DemoCore/process/FileDescriptor.h"

namespace clipmoor::feedback {

struct RegularFileFacts {
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// The open file and its facts; none when the path is missing, a link, or anything but a regular
// file. The descriptor is back in blocking mode, ready for positioned reads.
struct OpenRegularFile {
    FileDescriptor descriptor;
    RegularFileFacts facts;
};
std::optional<OpenRegularFile> openRegularFile(const std::filesystem::path& path);

// The facts alone (the file is opened and closed).
std::optional<RegularFileFacts> regularFileFacts(const std::filesystem::path& path);

}  // namespace clipmoor::feedback
