#pragma once
// SHA-256 digests in lower-case hexadecimal: what downloads, shipped files and signed bundles are
// checked against.

#include <filesystem>
#include <string>
#include <string_view>

namespace clipmoor {

std::string sha256Hex(std::string_view bytes);

// Of a file's contents, read in blocks; a link is not followed. Throws
// std::filesystem::filesystem_error when the file cannot be opened or read.
std::string sha256HexOfFile(const std::filesystem::path& file);

}  // namespace clipmoor
