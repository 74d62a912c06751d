/*
 * Keeps waiting reports on disk, one JSON file per job, named by its id in a private folder.
 * Saving writes the whole job again, so a new ticket or attempt count lasts only once the job is
 * saved. Listing goes through the single-job read, so both apply the same checks, and a file that
 * fails them is treated as no job.
 */
#include "Feedback/FeedbackOutbox.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/text/UUID.h"
#include "Feedback/FeedbackFolders.h"

namespace clipmoor::feedback {

namespace fs = std::filesystem;

namespace {

// A job holds a report (its diagnostics at most 512 KiB, its message 20000 characters) and a
// ticket; a much larger file is not one of ours.
constexpr std::size_t maxJobBytes = 8 * 1024 * 1024;

struct StoredJob {
    std::string id;
    FeedbackReport report;
    std::optional<FeedbackTicket> ticket;
    std::string createdAt;
    std::int64_t attempts = 0;
};

// Encoding and decoding share this one list, so a field added here is both written and read.
auto jobFields() {
    return std::tuple{json::field("id", &StoredJob::id), json::field("report", &StoredJob::report),
                      json::field("ticket", &StoredJob::ticket),
                      json::field("createdAt", &StoredJob::createdAt),
                      json::field("attempts", &StoredJob::attempts)};
}

std::optional<FeedbackJob> decodeJob(const std::string& text) {
    try {
        json::CodingPath root;
        auto stored = json::decodeFields<StoredJob>(JSONValue::parse(text), root, jobFields());
        // The date is stored as text; one that cannot be parsed makes the whole job unreadable,
        // since the list is ordered by it.
        std::optional<SystemTime> createdAt = parseISO8601(stored.createdAt);
        if (!createdAt)
            return std::nullopt;
        return FeedbackJob{stored.id, std::move(stored.report), std::move(stored.ticket), *createdAt,
                           stored.attempts};
    } catch (const JSONDecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

void FeedbackOutbox::save(const FeedbackJob& job) const {
    // The id becomes a file name, so something like "../x" must not get this far. Saving throws on
    // it; reading and removing act as if there were no such job.
    if (!isCanonicalUUID(job.id))
        throw std::invalid_argument("an outbox job id must be a UUID");
    StoredJob stored{job.id, job.report, job.ticket, iso8601String(job.createdAt), job.attempts};
    std::string text = json::encodeFields(stored, jobFields()).encode();
    // The folder must exist before the file can be written into it.
    ensurePrivateFolder(folder_);
    writeFileAtomically(folder_ / (job.id + ".json"), text, 0600);
}

void FeedbackOutbox::remove(const std::string& id) const {
    if (!isCanonicalUUID(id))
        return;
    // Removing a job that is already gone is not an error.
    std::error_code ignored;
    fs::remove(folder_ / (id + ".json"), ignored);
}

std::optional<FeedbackJob> FeedbackOutbox::job(const std::string& id) const {
    if (!isCanonicalUUID(id))
        return std::nullopt;
    // The read is limited in size and does not follow a link in the job's place.
    std::optional<std::string> text = readRegularFile(folder_ / (id + ".json"), maxJobBytes, FollowLinks::no);
    if (!text)
        return std::nullopt;
    std::optional<FeedbackJob> found = decodeJob(*text);
    // The id inside must match the file name; otherwise a renamed copy would appear as a second
    // job with the same id.
    if (!found || found->id != id)
        return std::nullopt;
    return found;
}

std::vector<FeedbackJob> FeedbackOutbox::list() const {
    std::vector<FeedbackJob> jobs;
    std::error_code error;
    fs::directory_iterator entries(folder_, error);
    if (error)
        return jobs;
    for (const fs::directory_entry& entry : entries) {
        const fs::path& path = entry.path();
        if (path.extension() != ".json")
            continue;
        if (std::optional<FeedbackJob> found = job(path.stem().string()))
            jobs.push_back(std::move(*found));
    }
    // Oldest first; jobs with equal times stay in directory order, which is not defined.
    std::stable_sort(jobs.begin(), jobs.end(),
                     [](const FeedbackJob& a, const FeedbackJob& b) { return a.createdAt < b.createdAt; });
    return jobs;
}

}  // namespace clipmoor::feedback
