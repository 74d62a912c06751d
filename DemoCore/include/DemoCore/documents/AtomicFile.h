#pragma once
// Whole-file reading and atomic replacement: a reader sees either the old or the new content,
// and a crash right after a write cannot leave the new content unsaved.

#include <filesystem>
#include <string>
#include <string_view>

namespace clipmoor {

// All bytes of the file; throws std::filesystem::filesystem_error (the errno of the failure).
std::string readFileContents(const std::filesystem::path& path);

// Writes a temporary file in the same folder, flushes it to disk, renames it over `path` and
// flushes the folder. The folder must exist. Throws std::filesystem::filesystem_error; on failure
// the previous file is untouched and the temporary file is removed.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace clipmoor
