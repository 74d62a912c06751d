/*
 * Builds, checks and encodes a feedback report. Attachments come from make, which resolves the
 * path and records size, device and inode so that a later open can tell whether the file is still
 * the same one. The report has two JSON forms: json() gives trimmed text and no file paths, while
 * the Coder specializations at the end give a form that decodes back into the same objects.
 * validate and json trim the message and the email in the same way, so the text that is checked is
 * the text that is written. json does not call validate, so a caller has to run the check itself.
 */
#include "Feedback/FeedbackReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/process/FileDescriptor.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "Feedback/AttachmentPolicy.h"
#include "FileURL.h"
#include "RegularFile.h"

namespace clipmoor::feedback {

namespace fs = std::filesystem;

// The switch has no default, so a compiler can warn when a new kind lacks its case. The last
// return only serves a value outside the enumerators.
std::string_view label(FeedbackKind kind) {
    switch (kind) {
        case FeedbackKind::bug:
            return "Bug";
        case FeedbackKind::idea:
            return "Idea";
        case FeedbackKind::question:
            return "Question";
        case FeedbackKind::praise:
            return "Praise";
    }
    return "Bug";
}

namespace {

// The loop also stops at the end of the list, so a count that runs past it is harmless. Callers
// pass whole graphemes, so a cut made here never splits a multi-byte character.
std::string joined(const std::vector<std::string>& characters, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && i < characters.size(); ++i)
        out += characters[i];
    return out;
}

// The address check of the report: one "@", no white space, a "." after the "@" with text on both
// sides. ICU's \s is the pattern's own white space, so the pattern is compiled, not imitated.
bool looksLikeEmail(const std::string& address) {
    // The pattern is compiled once, on the first call, and a static local is initialised by one
    // thread only. If compiling fails the pointer stays null and every address is then refused.
    static const auto pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parse{};
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"), 0, parse, status));
        return U_SUCCESS(status) ? std::shared_ptr<icu::RegexPattern>(std::move(compiled)) : nullptr;
    }();
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string instead of copying it, so the string has to live as long
    // as the matcher.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(address);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    bool found = matcher->matches(status);
    return U_SUCCESS(status) && found;
}

}  // namespace

// Both kinds of slash become "-" so that the name is a single path segment: "a/b\c.txt" gives
// "a-b-c.txt". A name that is blank after trimming becomes "file", so the result is never empty.
std::string FeedbackAttachment::cleanName(std::string_view name) {
    std::string replaced(name);
    for (char& c : replaced)
        if (c == '/' || c == '\\')
            c = '-';
    std::string trimmed = unicode::trimmed(replaced);
    if (trimmed.empty())
        return "file";
    // The limit counts graphemes, not bytes, so a name of 200 characters can be much longer in
    // bytes.
    std::vector<std::string> characters = unicode::graphemes(trimmed);
    constexpr std::size_t limit = 200;
    if (characters.size() <= limit)
        return trimmed;
    std::string extension = AttachmentPolicy::fileExtension(trimmed);
    std::size_t extensionCharacters = unicode::graphemes(extension).size();
    // An extension too long to leave room for a stem is cut as well, so the name never exceeds 200.
    if (extensionCharacters > limit - 2) {
        extension = joined(unicode::graphemes(extension), 0, limit - 2);
        extensionCharacters = limit - 2;
    }
    // The 1 stands for the dot. With the extension "jpeg" the stem keeps 200 - 1 - 4 = 195
    // characters, and 195 + 1 + 4 gives 200 again.
    return joined(characters, 0, limit - 1 - extensionCharacters) + "." + extension;
}

// Gives no attachment when the path cannot be resolved or does not lead to a readable regular
// file. A missing name is taken from the path as passed in, not from the resolved one, so a link
// keeps its own name while the attachment points at its target.
std::optional<FeedbackAttachment> FeedbackAttachment::make(const fs::path& url,
                                                           std::optional<std::string> name,
                                                           AttachmentOrigin origin) {
    std::error_code error;
    // Links have to be resolved here, because openRegularFile refuses a path whose last component
    // is a link, both now and when the file is uploaded.
    fs::path resolved = fs::canonical(url, error);
    if (error)
        return std::nullopt;
    std::optional<RegularFileFacts> facts = regularFileFacts(resolved);
    if (!facts)
        return std::nullopt;
    FeedbackAttachment attachment =
        withSize(resolved, name ? std::move(name) : std::optional<std::string>(url.filename().string()),
                 facts->size, origin);
    // The uploader compares these two with the file it opens, which shows a different file put at
    // the same path even when the size is equal.
    attachment.device = facts->device;
    attachment.inode = facts->inode;
    return attachment;
}

// Does not touch the file: the size is taken on the caller's word, and device and inode are not
// set here. make fills them in afterwards.
FeedbackAttachment FeedbackAttachment::withSize(const fs::path& url, std::optional<std::string> name,
                                                std::int64_t size, AttachmentOrigin origin) {
    FeedbackAttachment attachment;
    attachment.url = url;
    attachment.name = cleanName(name ? *name : url.filename().string());
    attachment.size = size;
    attachment.origin = origin;
    return attachment;
}

std::optional<std::string> FeedbackEnvironment::hardwareModel(const fs::path& productName) {
    std::optional<std::string> text = readRegularFile(productName, 4096);
    if (!text)
        return std::nullopt;
    // Without a NUL, find returns npos and substr keeps the whole text. The cut comes before the
    // trimming so that white space just ahead of the NUL goes as well.
    std::string value = text->substr(0, text->find('\0'));
    value = std::string(ascii::trimmed(value));
    // The value ends up in a JSON string, so bytes that are not valid UTF-8 count as no model at
    // all.
    if (value.empty() || !unicode::isValidUTF8(value))
        return std::nullopt;
    return value;
}

std::string MCPClientInfo::displayName() const {
    return version ? name + " " + *version : name;
}

// A blank address counts as none. So validate does not complain about an email field holding only
// spaces, and json leaves the key out.
std::optional<std::string> FeedbackReport::trimmedEmail() const {
    if (!email)
        return std::nullopt;
    std::string trimmed = unicode::trimmed(*email);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// Optional values that are absent are left out instead of being written as null, and so are empty
// app fields.
JSONValue FeedbackReport::json() const {
    JSONValue::Object app;
    if (!environment.appVersion.empty())
        app.emplace("version", environment.appVersion);
    if (!environment.appBuild.empty())
        app.emplace("build", environment.appBuild);
    if (!environment.channel.empty())
        app.emplace("channel", environment.channel);
    // Unlike the app's fields, the system version is written even when it is empty.
    JSONValue::Object os{{"version", JSONValue(environment.osVersion)}};
    if (environment.hardware)
        os.emplace("hardware", *environment.hardware);
    if (environment.arch)
        os.emplace("arch", *environment.arch);
    JSONValue::Array files;
    // Only name, size and origin go out; the path, device and inode stay behind. The order of the
    // report is kept, and the uploader also pairs attachments by position.
    for (const FeedbackAttachment& attachment : attachments)
        files.push_back(JSONValue::object({{"name", attachment.name},
                                           {"size", attachment.size},
                                           {"origin", std::string(json::toString(attachment.origin))}}));
    JSONValue::Object object{{"kind", JSONValue(std::string(json::toString(kind)))},
                             {"message", JSONValue(unicode::trimmed(message))},
                             {"source", JSONValue(std::string(json::toString(source)))},
                             {"app", JSONValue(std::move(app))},
                             {"os", JSONValue(std::move(os))},
                             {"attachments", JSONValue(std::move(files))}};
    if (auto address = trimmedEmail())
        object.emplace("email", *address);
    if (mcpClient) {
        JSONValue::Object client{{"name", JSONValue(mcpClient->name)}};
        if (mcpClient->version)
            client.emplace("version", *mcpClient->version);
        object.emplace("mcp_client", std::move(client));
    }
    if (environment.installID)
        object.emplace("install_id", *environment.installID);
    if (diagnostics)
        object.emplace("diagnostics", *diagnostics);
    return JSONValue(std::move(object));
}

// Returns the first problem found as a sentence for the user, and later checks are then not run.
// The attachments are checked last, and their result is passed on as it is.
std::optional<std::string> FeedbackReport::validate() const {
    // Limits apply to the trimmed text, so surrounding white space does not count. A character
    // takes at least one byte, so a byte count within the limit settles the matter without
    // splitting the text.
    std::string trimmed = unicode::trimmed(message);
    if (trimmed.empty())
        return "Write a message first.";
    // Counting characters is only needed once the bytes could exceed the limit.
    if (trimmed.size() > AttachmentPolicy::maxMessageCharacters &&
        unicode::graphemes(trimmed).size() > AttachmentPolicy::maxMessageCharacters)
        return "The message is too long (" + std::to_string(AttachmentPolicy::maxMessageCharacters) +
               " characters at most).";
    if (auto address = trimmedEmail(); address && !looksLikeEmail(*address))
        return *address + " doesn't look like an email address.";
    // The size is that of the serialized JSON in bytes, not a number of characters or fields.
    if (diagnostics && diagnostics->jsonString().size() > AttachmentPolicy::maxDiagnosticsBytes)
        return "The diagnostics are too large to send.";
    return AttachmentPolicy::validate(attachments);
}

}  // namespace clipmoor::feedback

namespace clipmoor::json {

using feedback::FeedbackAttachment;
using feedback::FeedbackReport;

// The form that decode reads back, with the path kept as a file URL.
JSONValue Coder<FeedbackAttachment>::encode(const FeedbackAttachment& attachment) {
    JSONValue::Object object{{"url", JSONValue(feedback::fileURL(attachment.url))},
                             {"name", JSONValue(attachment.name)},
                             {"size", JSONValue(attachment.size)},
                             {"origin", Coder<feedback::AttachmentOrigin>::encode(attachment.origin)}};
    // An inode of 0 means that no identity was recorded. Both keys are then left out, and decode
    // turns their absence back into 0.
    if (attachment.inode != 0) {
        object.emplace("device", attachment.device);
        object.emplace("inode", attachment.inode);
    }
    return JSONValue(std::move(object));
}

FeedbackAttachment Coder<FeedbackAttachment>::decode(const JSONValue& value, const CodingPath& path) {
    // An intermediate form is needed because the URL arrives as text and has to be converted, and
    // because device and inode may be missing.
    struct Stored {
        std::string url;
        std::string name;
        std::int64_t size = 0;
        feedback::AttachmentOrigin origin = feedback::AttachmentOrigin::file;
        std::optional<std::uint64_t> device;
        std::optional<std::uint64_t> inode;
    };
    auto stored =
        decodeFields<Stored>(value, path,
                             std::tuple{field("url", &Stored::url), field("name", &Stored::name),
                                        field("size", &Stored::size), field("origin", &Stored::origin),
                                        field("device", &Stored::device), field("inode", &Stored::inode)});
    std::optional<std::filesystem::path> file = feedback::pathOfFileURL(stored.url);
    // The error names the "url" child, so the message points at the bad value inside a larger
    // document.
    if (!file)
        throw DecodingError(path.child("url"), "is not a file URL");
    FeedbackAttachment attachment;
    attachment.url = *file;
    attachment.name = stored.name;
    attachment.size = stored.size;
    attachment.origin = stored.origin;
    // With 0 in the inode the uploader compares only the size of the file, not its identity.
    attachment.device = stored.device.value_or(0);
    attachment.inode = stored.inode.value_or(0);
    return attachment;
}

namespace {
// One list serves both directions, so encode and decode cannot drift apart. The strings are the
// stored keys: changing one makes reports that are already stored unreadable under the new name.
auto reportFields() {
    return std::tuple{field("kind", &FeedbackReport::kind),
                      field("message", &FeedbackReport::message),
                      field("email", &FeedbackReport::email),
                      field("source", &FeedbackReport::source),
                      field("environment", &FeedbackReport::environment),
                      field("mcpClient", &FeedbackReport::mcpClient),
                      field("diagnostics", &FeedbackReport::diagnostics),
                      field("attachments", &FeedbackReport::attachments)};
}
}  // namespace

// Unlike json(), this keeps message and email untrimmed and stores the attachments with their file
// URLs, so that a decoded report can still be uploaded.
JSONValue Coder<FeedbackReport>::encode(const FeedbackReport& report) {
    return encodeFields(report, reportFields());
}

FeedbackReport Coder<FeedbackReport>::decode(const JSONValue& value, const CodingPath& path) {
    return decodeFields<FeedbackReport>(value, path, reportFields());
}

}  // namespace clipmoor::json
