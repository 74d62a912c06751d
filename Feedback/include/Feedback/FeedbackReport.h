#pragma once
// A problem report: what the user writes in the app or an agent sends with send_feedback. Plain
// values, safe to copy between threads. Three forms: the JSON object sent to the feedback service
// and shown before sending (`json`), the stored form the outbox keeps inside its jobs (the field
// tables below), and the validation that runs before anything is sent.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/json/JSONValue.h"

namespace clipmoor::feedback {

enum class FeedbackKind { bug, idea, question, praise };
inline constexpr std::array allFeedbackKinds{FeedbackKind::bug, FeedbackKind::idea, FeedbackKind::question,
                                             FeedbackKind::praise};
// "Bug", "Idea", "Question", "Praise": the kind picker's words.
std::string_view label(FeedbackKind kind);

enum class ReportSource { app, mcp };

enum class AttachmentOrigin { file, take, screenshot, crashReport };

struct FeedbackAttachment {
    // Where the file lies; read when the report is uploaded. A link given at attach time is
    // resolved, so this is the file that is really sent (and what the user is shown).
    std::filesystem::path url;
    // The name the file is sent under, always cleaned.
    std::string name;
    // Bytes when attached; the upload refuses a file whose size changed since.
    std::int64_t size = 0;
    AttachmentOrigin origin = AttachmentOrigin::file;
    // The file's identity when attached (0 for one made from a size alone): a file swapped for
    // another of the same size is refused too. Kept only in memory and in the stored form.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // The attachment of a regular file: none for a missing path, a folder, a FIFO, a device or
    // anything else that is not a regular file (opened without blocking, judged by fstat), or an
    // unreadable one. Symbolic links are resolved first; the resolved path is kept.
    static std::optional<FeedbackAttachment> make(const std::filesystem::path& url,
                                                  std::optional<std::string> name, AttachmentOrigin origin);
    // Never fails: the size as given, the name given or else the file name, cleaned.
    static FeedbackAttachment withSize(const std::filesystem::path& url, std::optional<std::string> name,
                                       std::int64_t size, AttachmentOrigin origin);

    // "/" and "\" become "-", trimmed, "file" when empty, at most 200 characters keeping the
    // lower-cased extension.
    static std::string cleanName(std::string_view name);

    friend bool operator==(const FeedbackAttachment& a, const FeedbackAttachment& b) {
        return a.url == b.url && a.name == b.name && a.size == b.size && a.origin == b.origin;
    }
};

struct FeedbackEnvironment {
    std::string appVersion;
    std::string appBuild;
    std::string channel;
    std::string osVersion;
    std::optional<std::string> hardware;
    std::optional<std::string> arch;
    std::optional<std::string> installID;

    // The machine's model name (DMI product name); none when the file is missing, empty or not UTF-8.
    static std::optional<std::string> hardwareModel(
        const std::filesystem::path& productName = "/sys/devices/virtual/dmi/id/product_name");

    static auto jsonFields() {
        return std::tuple{json::field("appVersion", &FeedbackEnvironment::appVersion),
                          json::field("appBuild", &FeedbackEnvironment::appBuild),
                          json::field("channel", &FeedbackEnvironment::channel),
                          json::field("osVersion", &FeedbackEnvironment::osVersion),
                          json::field("hardware", &FeedbackEnvironment::hardware),
                          json::field("arch", &FeedbackEnvironment::arch),
                          json::field("installID", &FeedbackEnvironment::installID)};
    }
    friend bool operator==(const FeedbackEnvironment&, const FeedbackEnvironment&) = default;
};

struct MCPClientInfo {
    std::string name;
    std::optional<std::string> version;

    // "<name> <version>", or the name alone.
    std::string displayName() const;

    static auto jsonFields() {
        return std::tuple{json::field("name", &MCPClientInfo::name),
                          json::field("version", &MCPClientInfo::version)};
    }
    friend bool operator==(const MCPClientInfo&, const MCPClientInfo&) = default;
};

struct FeedbackReport {
    FeedbackKind kind = FeedbackKind::bug;
    // As written; trimmed only when sent and validated.
    std::string message;
    std::optional<std::string> email;
    ReportSource source = ReportSource::app;
    FeedbackEnvironment environment;
    std::optional<MCPClientInfo> mcpClient;
    std::optional<JSONValue> diagnostics;
    std::vector<FeedbackAttachment> attachments;

    // The address trimmed; none when absent or empty.
    std::optional<std::string> trimmedEmail() const;
    // What is sent to the service and shown to the user; never the files' paths.
    JSONValue json() const;
    // None when the report may be sent, else the first problem as a sentence for the user.
    std::optional<std::string> validate() const;

    friend bool operator==(const FeedbackReport&, const FeedbackReport&) = default;
};

}  // namespace clipmoor::feedback

namespace clipmoor::json {

template <>
struct EnumStrings<feedback::FeedbackKind> {
    static constexpr std::array<std::pair<feedback::FeedbackKind, std::string_view>, 4> values{{
        {feedback::FeedbackKind::bug, "bug"},
        {feedback::FeedbackKind::idea, "idea"},
        {feedback::FeedbackKind::question, "question"},
        {feedback::FeedbackKind::praise, "praise"},
    }};
};

template <>
struct EnumStrings<feedback::ReportSource> {
    static constexpr std::array<std::pair<feedback::ReportSource, std::string_view>, 2> values{{
        {feedback::ReportSource::app, "app"},
        {feedback::ReportSource::mcp, "mcp"},
    }};
};

template <>
struct EnumStrings<feedback::AttachmentOrigin> {
    static constexpr std::array<std::pair<feedback::AttachmentOrigin, std::string_view>, 4> values{{
        {feedback::AttachmentOrigin::file, "file"},
        {feedback::AttachmentOrigin::take, "take"},
        {feedback::AttachmentOrigin::screenshot, "screenshot"},
        {feedback::AttachmentOrigin::crashReport, "crash_report"},
    }};
};

// The stored form: the attachment's file as a file URL.
template <>
struct Coder<feedback::FeedbackAttachment> {
    static JSONValue encode(const feedback::FeedbackAttachment& attachment);
    static feedback::FeedbackAttachment decode(const JSONValue& value, const CodingPath& path);
};

template <>
struct Coder<feedback::FeedbackReport> {
    static JSONValue encode(const feedback::FeedbackReport& report);
    static feedback::FeedbackReport decode(const JSONValue& value, const CodingPath& path);
};

}  // namespace clipmoor::json
