#pragma once
// File helpers of the channel: the update marker beside the socket.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The socket's folder is made by DemoCore's `createPrivateFolders` (0700), so only this user
// reaches the socket.
#include "DemoCore/documents/PrivateFolder.h"

namespace clipmoor {

// The content of a regular file of at most `limit` bytes; none otherwise (a FIFO in its place
// would block the reader).
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace clipmoor
