#pragma once
// What this process knows about how it was started; read from /proc on Linux.

#include <filesystem>

namespace clipmoor::detail {

// The file of the running program image, symbolic links resolved by the kernel; empty when unknown.
std::filesystem::path runningImage();

// argv[0] exactly as the process was started with it, or "clipmoor" when it has no arguments.
std::filesystem::path startArgument();

}  // namespace clipmoor::detail
