#pragma once
// The one place that says what a problem report may carry: allowed file types and their sizes, the
// number and total size of attachments, the message and diagnostics limits, and the byte-count text
// the windows and agents see. Stateless; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Feedback/FeedbackReport.h"

namespace clipmoor::feedback::AttachmentPolicy {

struct FileType {
    std::string_view contentType;
    std::int64_t maxBytes = 0;
    friend bool operator==(const FileType&, const FileType&) = default;
};

inline constexpr std::size_t maxAttachments = 20;
inline constexpr std::int64_t maxTotalBytes = 1073741824;
inline constexpr std::size_t maxMessageCharacters = 20000;
inline constexpr std::size_t maxDiagnosticsBytes = 524288;

// The text after the last ".", lower-cased; empty when there is none, or the dot is first or last.
std::string fileExtension(std::string_view name);
// The allowed type of the name's extension; none for any other.
std::optional<FileType> fileType(std::string_view name);
// The first problem of the list as a sentence, judged by names and recorded sizes only.
std::optional<std::string> validate(const std::vector<FeedbackAttachment>& attachments);
// Decimal units, the largest that keeps the number at 1 or more: "999 bytes", "12 KB", "26.2 MB",
// "1.07 GB"; always with "." and never the user's locale (the text reaches agents too).
std::string formatBytes(std::int64_t bytes);

}  // namespace clipmoor::feedback::AttachmentPolicy
