#pragma once
// File helpers of the channel: the socket's folder and the update marker beside it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor {

// Creates the folder and any missing parents with mode 0700, so that only this user reaches the
// socket. Folders that exist are left as they are. Throws std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

// The content of a regular file of at most `limit` bytes; none otherwise (a FIFO in its place
// would block the reader).
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace clipmoor
