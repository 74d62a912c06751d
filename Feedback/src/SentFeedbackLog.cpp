/*
 * Keeps a log of feedback in one JSON file, newest entry first. Every change runs on worker_ as a
 * full cycle: read the file, alter the list, write it back. The cycle takes no lock of its own, so
 * two of them must not overlap. record, update and remove return before their work is done, while
 * entries and flush wait for the worker.
 */
#include "Feedback/SentFeedbackLog.h"

#include <algorithm>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "Feedback/FeedbackFolders.h"

namespace clipmoor::feedback {

namespace {

// The file holds at most 30 entries of a few kilobytes each, diagnostics included (512 KiB each
// at most); anything far larger is not ours and reads as empty.
constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;

// The stored entry: the same fields with the date as text.
struct StoredEntry {
    // The order of the members matters: write fills this struct by position, so a member that is
    // moved or added has to be matched there.
    std::string id;
    std::optional<std::string> reference;
    SentStatus status = SentStatus::sending;
    std::optional<std::string> problem;
    std::string date;
    bool automatic = false;
    std::optional<std::string> agent;
    FeedbackKind kind = FeedbackKind::bug;
    std::string message;
    std::optional<std::string> email;
    std::vector<SentFeedback::File> files;
    std::optional<JSONValue> diagnostics;
};

// Shared by encode and decode of a file entry, so both use the same keys.
auto fileFields() {
    return std::tuple{json::field("name", &SentFeedback::File::name),
                      json::field("size", &SentFeedback::File::size)};
}

auto entryFields() {
    return std::tuple{
        json::field("id", &StoredEntry::id),           json::field("reference", &StoredEntry::reference),
        json::field("status", &StoredEntry::status),   json::field("problem", &StoredEntry::problem),
        json::field("date", &StoredEntry::date),       json::field("automatic", &StoredEntry::automatic),
        json::field("agent", &StoredEntry::agent),     json::field("kind", &StoredEntry::kind),
        json::field("message", &StoredEntry::message), json::field("email", &StoredEntry::email),
        json::field("files", &StoredEntry::files),     json::field("diagnostics", &StoredEntry::diagnostics)};
}

// The stable sort keeps entries with equal dates in their order, which lets record put a new entry
// ahead of an older one of the same date.
void sortNewestFirst(std::vector<SentFeedback>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SentFeedback& a, const SentFeedback& b) { return a.date > b.date; });
}

}  // namespace

}  // namespace clipmoor::feedback

namespace clipmoor::json {
// Needed for the files list of a stored entry, and therefore defined before read and write use it.
template <>
struct Coder<feedback::SentFeedback::File> {
    static JSONValue encode(const feedback::SentFeedback::File& file) {
        return encodeFields(file, feedback::fileFields());
    }
    static feedback::SentFeedback::File decode(const JSONValue& value, const CodingPath& path) {
        return decodeFields<feedback::SentFeedback::File>(value, path, feedback::fileFields());
    }
};
}  // namespace clipmoor::json

namespace clipmoor::feedback {

// Copies what the log shows, so the entry does not depend on the report afterwards. Files keep
// only name and size, not their path. reference and problem are not set here and can be filled in
// through update.
SentFeedback SentFeedback::of(std::string id, const FeedbackReport& report, bool automatic, SystemTime date,
                              SentStatus status) {
    SentFeedback entry;
    entry.id = std::move(id);
    entry.status = status;
    entry.date = date;
    entry.automatic = automatic;
    if (report.mcpClient)
        entry.agent = report.mcpClient->displayName();
    entry.kind = report.kind;
    entry.message = unicode::trimmed(report.message);
    entry.email = report.trimmedEmail();
    for (const FeedbackAttachment& attachment : report.attachments)
        entry.files.push_back(File{attachment.name, attachment.size});
    entry.diagnostics = report.diagnostics;
    return entry;
}

// Gives the first line that is not empty, cut to 90 characters. It works on graphemes, in which
// "\r\n" is a single element and so is compared as one.
std::string SentFeedback::headline() const {
    std::vector<std::string> characters = unicode::graphemes(message);
    auto isBreak = [](const std::string& c) {
        return c == "\n" || c == "\v" || c == "\f" || c == "\r" || c == "\r\n" || c == "\xC2\x85" ||
               c == "\xE2\x80\xA8" || c == "\xE2\x80\xA9";
    };
    std::vector<std::string> line;
    bool found = false;
    for (const std::string& c : characters) {
        if (isBreak(c)) {
            // Breaks ahead of the first text are skipped: "\n\nHello\nmore" gives "Hello".
            if (!line.empty()) {
                found = true;
                break;
            }
            continue;
        }
        line.push_back(c);
    }
    // Holds only for a message that is empty or made of breaks alone; the message is then used as
    // it is.
    if (!found && line.empty())
        line = characters;
    std::string out;
    // A line of 90 characters stays whole. One of 91 keeps 89 and gets the closing mark, which
    // makes 90 again.
    if (line.size() > 90) {
        line.resize(89);
        line.push_back("\xE2\x80\xA6");
    }
    for (const std::string& c : line)
        out += c;
    return out;
}

FeedbackSentLog::FeedbackSentLog(std::filesystem::path file, std::size_t limit)
    : file_(std::move(file)), limit_(limit) {}

// All or nothing: a missing file, text that does not parse, a value that is no array, or one entry
// with a bad field or date gives an empty list.
std::vector<SentFeedback> FeedbackSentLog::read() const {
    std::optional<std::string> text = readRegularFile(file_, maxFileBytes, FollowLinks::no);
    if (!text)
        return {};
    std::vector<SentFeedback> entries;
    try {
        JSONValue value = JSONValue::parse(*text);
        const JSONValue::Array* array = value.asArray();
        if (!array)
            return {};
        json::CodingPath root;
        for (std::size_t i = 0; i < array->size(); ++i) {
            auto stored = json::decodeFields<StoredEntry>((*array)[i], root.element(i), entryFields());
            std::optional<SystemTime> date = parseISO8601(stored.date);
            if (!date)
                return {};
            entries.push_back(SentFeedback{stored.id, stored.reference, stored.status, stored.problem, *date,
                                           stored.automatic, stored.agent, stored.kind, stored.message,
                                           stored.email, stored.files, stored.diagnostics});
        }
    } catch (const JSONDecodingError&) {
        return {};
    }
    // The order in the file is not relied on, since update writes its list back without sorting
    // even if the change altered a date.
    sortNewestFirst(entries);
    return entries;
}

void FeedbackSentLog::write(const std::vector<SentFeedback>& entries) const {
    // The encoding happens inside the try as well, so an entry that cannot be encoded leaves the
    // old file in place.
    try {
        JSONValue::Array array;
        for (const SentFeedback& entry : entries) {
            StoredEntry stored{
                entry.id,        entry.reference,  entry.status, entry.problem, iso8601String(entry.date),
                entry.automatic, entry.agent,      entry.kind,   entry.message, entry.email,
                entry.files,     entry.diagnostics};
            array.push_back(json::encodeFields(stored, entryFields()));
        }
        std::string text = JSONValue(std::move(array)).encode();
        // The folder has to exist before the file can be written. Mode 0600 limits the file to its
        // owner, as entries hold messages and email addresses.
        ensurePrivateFolder(file_.parent_path());
        writeFileAtomically(file_, text, 0600);
    } catch (const std::exception&) {
        // The log is a convenience for the user; the report's fate does not depend on it.
    }
}

// Blocks until the worker has read the file; get also passes on an exception thrown there.
std::vector<SentFeedback> FeedbackSentLog::entries() const {
    return worker_.run([this] { return read(); }).get();
}

// Waits for an empty task, which covers the operations queued before it as long as the worker
// takes them in order.
void FeedbackSentLog::flush() const {
    worker_.run([] {}).wait();
}

// The packaged task of `run` keeps what an operation throws on the worker; nothing waits for it.
void FeedbackSentLog::record(SentFeedback entry) {
    (void)worker_.run([this, entry = std::move(entry)]() mutable {
        std::vector<SentFeedback> entries = read();
        // An entry with the same id is replaced, not doubled, so recording a job again is
        // harmless.
        std::erase_if(entries, [&](const SentFeedback& other) { return other.id == entry.id; });
        entries.insert(entries.begin(), std::move(entry));
        sortNewestFirst(entries);
        // The cut comes after the sort, so the oldest entries go. A new entry older than all the
        // others in a full log is dropped itself.
        if (entries.size() > limit_)
            entries.resize(limit_);
        write(entries);
    });
}

// change runs on the worker, possibly after this call has returned, so whatever it captures must
// still be alive then. An unknown id changes nothing and writes nothing.
void FeedbackSentLog::update(std::string id, std::function<void(SentFeedback&)> change) {
    (void)worker_.run([this, id = std::move(id), change = std::move(change)] {
        std::vector<SentFeedback> entries = read();
        auto found =
            std::find_if(entries.begin(), entries.end(), [&](const SentFeedback& e) { return e.id == id; });
        if (found == entries.end())
            return;
        change(*found);
        write(entries);
    });
}

void FeedbackSentLog::remove(std::string id) {
    (void)worker_.run([this, id = std::move(id)] {
        std::vector<SentFeedback> entries = read();
        // Without a match the file is left untouched.
        if (std::erase_if(entries, [&](const SentFeedback& e) { return e.id == id; }) == 0)
            return;
        write(entries);
    });
}

}  // namespace clipmoor::feedback
