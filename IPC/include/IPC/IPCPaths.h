#pragma once
// Where the app listens and clipmoor-mcp connects: the socket of this process's app identity.

#include <filesystem>

namespace clipmoor::IPCPaths {

// The current identity's socket under the current user's home folder ("ipc.sock" in the support
// folder named after the display name, so the release and development builds never meet).
std::filesystem::path socketURL();

}  // namespace clipmoor::IPCPaths
