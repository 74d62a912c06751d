#pragma once
// Whole-file reading and atomic replacement: a reader sees either the old or the new content,
// and a crash right after a write cannot leave the new content unsaved.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace clipmoor {

class OpenFolder;

// All bytes of the file; throws std::filesystem::filesystem_error (the errno of the failure). Only
// a regular file is read: anything else (a FIFO, a device) fails with EINVAL, and a folder with
// EISDIR, without waiting on it.
std::string readFileContents(const std::filesystem::path& path);

// Like readFileContents, but a regular file of more than `limit` bytes is not read past the limit:
// its size is given instead (from one status call, so no second look at the file is needed).
std::variant<std::string, std::uintmax_t> readFileContents(const std::filesystem::path& path,
                                                           std::size_t limit);
// The same of an entry below an open folder; a failure names the entry's whole path.
std::variant<std::string, std::uintmax_t> readFileContents(const OpenFolder& folder,
                                                           const std::string& relative, std::size_t limit);

enum class FollowLinks : bool { no, yes };

// The content of a small regular file (settings, markers, property lists); none when it is missing,
// is anything but a regular file (opened without blocking and never read), holds more than `limit`
// bytes, or cannot be read; with FollowLinks::no, also when it is a symbolic link. Never throws.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           FollowLinks links = FollowLinks::yes);
std::optional<std::string> readRegularFile(const OpenFolder& folder, const std::string& relative,
                                           std::size_t limit);

// Writes a pending file (DemoCore/documents/PendingFile.h) in the same folder, flushes it to disk,
// renames it over `path` and flushes the folder. The folder must exist. Throws
// std::filesystem::filesystem_error; on failure the previous file is untouched and the temporary file is
// removed. `mode` (less the umask) is the new file's permissions from its creation on, so a private file is
// never readable by others.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0666);

// Keeps a file that cannot be used (damaged, unreadable, too large) instead of writing over it:
// renames it to "<name>.<label>-<yyyyMMdd-HHmmss>" beside it, or with "-2", "-3"... added, never
// over an existing entry. Returns the new path; throws std::filesystem::filesystem_error.
std::filesystem::path moveAside(const std::filesystem::path& file, std::string_view label,
                                std::chrono::system_clock::time_point date);

}  // namespace clipmoor
