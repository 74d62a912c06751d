#pragma once
// Paths an agent gives for its own files and folders (out_dir, music and audio files, icons): "~"
// is the user's home, and anything else must be absolute, since the app's working folder means
// nothing to the agent.

#include <filesystem>
#include <string_view>

namespace clipmoor {

// "~" alone is the home folder and "~/x" lies in it; any other text is kept as it is.
std::filesystem::path expandingHome(std::string_view path, const std::filesystem::path& home);

// The expanded path of a user's folder or file. Throws ToolError "bad_request"
// "<label>: use an absolute path or one that begins with ~/ (got <path>)." when it is relative.
std::filesystem::path absoluteUserPath(std::string_view path, std::string_view label,
                                       const std::filesystem::path& home);

// The expanded, absolute path of a folder to write into (made later when missing). Throws ToolError
// "bad_request" "<label> <path> is a file, not a folder." when it, or the nearest existing folder
// above it, is no folder, and the relative-path refusal above.
std::filesystem::path outputFolderURL(std::string_view path, std::string_view label,
                                      const std::filesystem::path& home);

// The expanded, absolute path of an existing regular file. Throws ToolError "not_found"
// "<label>: no file at <path>." when nothing is there, "bad_request" "<label>: <path> is not a
// regular file." for a folder, FIFO or device, and the relative-path refusal above.
std::filesystem::path existingFileURL(std::string_view path, std::string_view label,
                                      const std::filesystem::path& home);

}  // namespace clipmoor
