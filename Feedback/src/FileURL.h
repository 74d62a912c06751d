#pragma once
// The stored form of an attachment keeps its file as a file URL ("file:///home/me/a%20b.png").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace clipmoor::feedback {

// Percent-encodes every byte outside the unreserved set and "/".
std::string fileURL(const std::filesystem::path& path);
// The absolute path of a "file://" URL with an empty or "localhost" host; none for anything else,
// a bad escape or an escaped NUL.
std::optional<std::filesystem::path> pathOfFileURL(std::string_view url);
// One path segment percent-encoded for a request address.
std::string percentEncodedSegment(std::string_view segment);

}  // namespace clipmoor::feedback
