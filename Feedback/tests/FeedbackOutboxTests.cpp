/*
 * Saves jobs through an outbox in a temporary folder, then checks both what list() reads back and
 * what lies on disk. A job is one JSON file named by its id, and list() orders jobs by creation
 * time. The later tests put damaged or foreign entries beside good files, or a link where the
 * folder belongs, and check that these are passed over or refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "DemoCore/documents/AtomicFile.h"
#include "Feedback/FeedbackOutbox.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using namespace std::chrono_literals;

namespace {

const SystemTime outboxBase = SystemTime(std::chrono::seconds(1'700'000'000));

// The size is given instead of read from disk, so no file has to exist at the attachment's path.
FeedbackJob job(std::string id, SystemTime createdAt) {
    FeedbackJob j;
    j.id = std::move(id);
    j.report.message = "m";
    j.report.attachments = {
        FeedbackAttachment::withSize("/tmp/a.png", std::nullopt, 3, AttachmentOrigin::file)};
    j.createdAt = createdAt;
    return j;
}

const std::string idA = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";
const std::string idB = "1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";
const std::string idC = "2F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";

}  // namespace

TEST(FeedbackOutbox, SaveListRemove) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackOutbox outbox(folder / "Support" / "Feedback" / "outbox");
    // Listing before the first save gives an empty result and must not create the folder.
    EXPECT_TRUE(outbox.list().empty());
    EXPECT_FALSE(std::filesystem::exists(outbox.folder()));

    FeedbackJob b = job(idB, outboxBase + 10s);
    b.ticket = FeedbackTicket{"fb_1", "secret", 4, {{"a1", "a.png", 1}}};
    // Saved as B (+10 s), A (+20 s) and C (+0 s). The expected order C, B, A therefore matches
    // neither the order of saving nor ascending ids.
    outbox.save(b);
    outbox.save(job(idA, outboxBase + 20s));
    outbox.save(job(idC, outboxBase));
    // Saving an id again replaces its file, so three jobs remain and A is read back with 2
    // attempts.
    FeedbackJob later = job(idA, outboxBase + 20s);
    later.attempts = 2;
    outbox.save(later);

    auto jobs = outbox.list();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].id, idC);
    EXPECT_EQ(jobs[1], b);
    EXPECT_EQ(jobs[2], later);
    EXPECT_FALSE(jobs[0].ticket);

    struct stat facts {};
    ASSERT_EQ(::stat(outbox.folder().c_str(), &facts), 0);
    // The mask drops the file type bits. Only the owner may enter the folder or read a job, which
    // can hold the ticket's token.
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((outbox.folder() / (idB + ".json")).c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    outbox.remove(idC);
    // The second removal finds no file and must pass quietly.
    outbox.remove(idC);
    EXPECT_EQ(outbox.list().size(), 2u);
}

// Fault: a planted or damaged file taken for a job, its id walking out of the folder, or a good
// job lost because of a bad neighbour.
TEST(FeedbackOutbox, OnlyWellFormedJobsNamedByTheirId) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackOutbox outbox(folder / "outbox");
    outbox.save(job(idA, outboxBase));
    // A truly saved job serves as the template, so the planted files stay close to the real
    // format.
    std::string good = *readRegularFile(outbox.folder() / (idA + ".json"), 1 << 20);

    writeFileAtomically(outbox.folder() / (idB + ".JSON"), good);
    writeFileAtomically(outbox.folder() / (idC + ".json"), good);  // names idA inside
    writeFileAtomically(outbox.folder() / "not-a-uuid.json", good);
    writeFileAtomically(outbox.folder() / "2F1E2D3C-0000-4978-8695-A4B3C2D1E0F0.json", good.substr(0, 40));
    std::string noAttempts = good;
    // 10 is the length of the key with its quotes; renaming it leaves a job without its attempts.
    noAttempts.replace(noAttempts.find("\"attempts\""), 10, "\"tries\"");
    writeFileAtomically(outbox.folder() / "3F1E2D3C-0000-4978-8695-A4B3C2D1E0F0.json", noAttempts);
    std::string nullTicket = good;
    // Replacing zero characters inserts the null ticket. The id is then changed to match the file
    // name, so this job is well formed and a null ticket reads as none.
    nullTicket.replace(nullTicket.find("\"attempts\""), 0, "\"ticket\":null,");
    nullTicket.replace(nullTicket.find(idA), idA.size(), "4F1E2D3C-0000-4978-8695-A4B3C2D1E0F0");
    writeFileAtomically(outbox.folder() / "4F1E2D3C-0000-4978-8695-A4B3C2D1E0F0.json", nullTicket);
    std::filesystem::create_directory(outbox.folder() / "5F1E2D3C-0000-4978-8695-A4B3C2D1E0F0.json");

    auto jobs = outbox.list();
    ASSERT_EQ(jobs.size(), 2u);
    // Both jobs have the same creation time, so they are compared as a set.
    std::set<std::string> ids{jobs[0].id, jobs[1].id};
    EXPECT_EQ(ids, (std::set<std::string>{idA, "4F1E2D3C-0000-4978-8695-A4B3C2D1E0F0"}));
    EXPECT_FALSE(jobs[0].ticket);
    EXPECT_FALSE(jobs[1].ticket);
    // A damaged file is skipped, not deleted.
    EXPECT_TRUE(std::filesystem::exists(outbox.folder() / "2F1E2D3C-0000-4978-8695-A4B3C2D1E0F0.json"));

    // Joined to the outbox path, this id would name a file beside the outbox, which is checked
    // next.
    EXPECT_THROW(outbox.save(job("../escape", outboxBase)), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(folder / "escape.json"));
}

TEST(FeedbackOutbox, RefusesALinkInPlaceOfItsFolder) {
    clipmoor::testing::TemporaryFolder folder;
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", folder / "outbox");
    FeedbackOutbox outbox(folder / "outbox");
    // The link leads to a real folder that could be written to, so the refusal must come from the
    // link itself.
    EXPECT_THROW(outbox.save(job(idA, outboxBase)), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "elsewhere"));
}
