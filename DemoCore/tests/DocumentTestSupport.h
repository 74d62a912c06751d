#pragma once
// Files the document tests write (their folders are the shared TemporaryFolder).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DemoCore/documents/AtomicFile.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file of `size` zero bytes written in no time: the system stores none of them.
inline void writeSparseFile(const std::filesystem::path& file, std::uintmax_t size) {
    writeText(file, "");
    std::filesystem::resize_file(file, size);
}

}  // namespace clipmoor::testing
