/*
 * Exercises the log of sent feedback reports through its public calls, with a fresh temporary
 * folder for each test that touches the disk. Changes go in through record, update and remove, and
 * come back either through entries(), newest first, or as raw file text. Changes are made off the
 * caller's thread, so a test that reads the file itself first calls flush() or entries(). The last
 * test needs no log: it covers the headline of an entry and the making of an entry from a report.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "DemoCore/documents/AtomicFile.h"
#include "Feedback/SentFeedbackLog.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using namespace std::chrono_literals;

namespace {

// A whole second, so a date built on it survives the file unchanged. It is 2023-11-14T22:13:20Z,
// the same instant the handwritten JSON below uses.
const SystemTime logBase = SystemTime(std::chrono::seconds(1'700'000'000));

SentFeedback entry(std::string id, SystemTime date, std::string message = "m") {
    SentFeedback e;
    e.id = std::move(id);
    e.date = date;
    e.message = std::move(message);
    return e;
}

// A file that cannot be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(SentFeedbackLog, FirstRecordMakesPrivateFolderAndFile) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "Support" / "Feedback" / "sent.json");
    EXPECT_TRUE(log.entries().empty());
    // The half second is there to be lost: the file keeps dates to the second, so the entry must
    // come back dated logBase.
    log.record(entry("A", logBase + 500ms));
    ASSERT_EQ(log.entries().size(), 1u);
    // The date comes back in whole seconds, the absent fields as absent.
    EXPECT_EQ(log.entries()[0], entry("A", logBase));
    // These checks look at the disk without a flush, so they hold only if entries() above waited
    // for the record to be written. The mask leaves just the permission bits of the mode.
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "Support" / "Feedback").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(log.file().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    std::string text = fileText(log.file());
    for (const char* absent : {"reference", "problem", "agent", "email", "diagnostics"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // An empty file list is written out, unlike the absent fields. This also backs the loop above,
    // whose searches would all succeed on an empty text.
    EXPECT_NE(text.find(R"("files":[])"), std::string::npos);
}

// Fault: two entries for one report, or the oldest kept while a newer one is dropped.
TEST(SentFeedbackLog, RecordReplacesByIdAndKeepsTheNewest) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    // Fills the log exactly to its limit of 30, with E0 the oldest and E29 the newest.
    for (int i = 0; i < 30; ++i)
        log.record(entry("E" + std::to_string(i), logBase + std::chrono::seconds(i * 10)));
    // E5 was dated 50 s after the base. Its new date moves it to the front, and as it replaces the
    // old entry the count stays 30 and nothing is dropped.
    log.record(entry("E5", logBase + 1000s, "again"));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(entries[0].id, "E5");
    EXPECT_EQ(entries[0].message, "again");

    log.record(entry("NEW", logBase + 2000s));
    entries = log.entries();
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(entries[0].id, "NEW");
    EXPECT_EQ(entries.back().id, "E1");  // E0 was the oldest

    // Older than everything in a full log, so the new entry is itself the one that falls out and
    // the list stays as it was.
    log.record(entry("ANCIENT", logBase - 1000s));
    EXPECT_EQ(log.entries(), entries);
}

TEST(SentFeedbackLog, UpdateAndRemoveOfUnknownIdsLeaveTheFileAlone) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    log.record(entry("A", logBase));
    log.record(entry("B", logBase + 1s));
    log.flush();
    std::string before = fileText(log.file());
    log.update("Z", [](SentFeedback& e) { e.status = SentStatus::sent; });
    log.remove("Z");
    // Without this wait the comparison could run before a wrong rewrite had reached the file.
    log.flush();
    EXPECT_EQ(fileText(log.file()), before);

    log.update("A", [](SentFeedback& e) {
        e.status = SentStatus::sent;
        e.reference = "fb_1";
    });
    // Index 1, because A is a second older than B.
    EXPECT_EQ(log.entries()[1].reference, "fb_1");

    // A file holding one id twice (written by hand): remove drops both.
    writeFileAtomically(
        log.file(),
        R"([{"id":"A","status":"sent","date":"2023-11-14T22:13:20Z","automatic":false,"kind":"bug",)"
        R"("message":"m","files":[]},{"id":"A","status":"sent","date":"2023-11-14T22:13:21Z",)"
        R"("automatic":false,"kind":"bug","message":"m","files":[],"reference":null}])");
    // The text was put there behind the log's back, so the log must read the file again. Reading
    // keeps both entries with the same id, and takes a null reference as well as a missing one.
    EXPECT_EQ(log.entries().size(), 2u);
    log.remove("A");
    EXPECT_TRUE(log.entries().empty());
}

TEST(SentFeedbackLog, UndecodableFilesReadEmpty) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    for (std::string text : {std::string("not json"), std::string(R"({"id":"A"})"),
                             std::string(R"([{"id":"A","status":"lost","date":"2023-11-14T22:13:20Z",)"
                                         R"("automatic":false,"kind":"bug","message":"m","files":[]}])"),
                             std::string(R"([{"id":"A","status":"sent","date":"2023-11-14 22:13:20",)"
                                         R"("automatic":false,"kind":"bug","message":"m","files":[]}])")}) {
        // In turn: no JSON at all, an object where an array belongs, an unknown status, and a date
        // without its T and Z. One bad entry empties the whole reading.
        writeFileAtomically(log.file(), text);
        EXPECT_TRUE(log.entries().empty()) << text;
    }
}

// Fault: the outbox loop and the send path writing at once, one change lost.
TEST(SentFeedbackLog, ConcurrentChangesAreAllKept) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    // Four writers with five entries each make 20, below the limit of 30, and no id repeats. A
    // missing entry can therefore only be a lost change.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                log.record(entry("T" + std::to_string(t) + "-" + std::to_string(i),
                                 logBase + std::chrono::seconds(t * 10 + i)));
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(log.entries().size(), 20u);
}

// Fault: a change that rewrites the file on the caller's thread (Send waiting for a full log to be
// written), changes applied out of their order, or a read that misses a change asked for before it.
TEST(SentFeedbackLog, ChangesReturnAtOnceAndAreMadeInTheirOrder) {
    clipmoor::testing::TemporaryFolder folder;
    FeedbackSentLog log(folder / "sent.json");
    log.record(entry("A", logBase));
    std::promise<void> started;
    std::promise<void> release;
    // Shared because the inner lambda captures it by value, and a plain future cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        log.update("A", [&started, released](SentFeedback& e) {
            started.set_value();
            released.wait();
            e.message = "first";
        });
    });
    // Only once the first change is running is it certain that the later ones queue up behind it.
    started.get_future().wait();
    // The log is busy with the first change: the next ones must not wait for it.
    auto next = std::async(std::launch::async, [&] {
        // Appending makes the order visible: run before the first change, this text would be
        // overwritten and the message would end as just "first".
        log.update("A", [](SentFeedback& e) { e.message += " then second"; });
        log.record(entry("B", logBase + 1s));
        log.remove("B");
        log.record(entry("C", logBase + 2s));
    });
    // EXPECT rather than ASSERT, so that a failure still reaches the release below. Returning here
    // would leave the futures' destructors waiting for a change that never ends.
    EXPECT_EQ(next.wait_for(5s), std::future_status::ready);
    release.set_value();
    first.wait();
    next.wait();
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "C");
    EXPECT_EQ(entries[1].message, "first then second");
}

// Fault: changes still waiting to be written when the log goes (the app quitting right after Send)
// being dropped.
TEST(SentFeedbackLog, EveryChangeAskedForIsWrittenBeforeTheLogGoes) {
    clipmoor::testing::TemporaryFolder folder;
    // About 10,000 characters per entry, so a full log is some 300 KB and changes are likely to be
    // still waiting when the scope closes.
    JSONValue::Array lines(100, JSONValue(std::string(100, 'x')));
    {
        FeedbackSentLog log(folder / "sent.json");
        for (int i = 0; i < 30; ++i) {
            SentFeedback e = entry("E" + std::to_string(i), logBase + std::chrono::seconds(i));
            e.diagnostics = JSONValue::object({{"log", JSONValue(lines)}});
            log.record(std::move(e));
        }
        log.update("E29", [](SentFeedback& e) { e.status = SentStatus::sent; });
    }
    // A new log on the same path can know only what the first one left on disk.
    auto entries = FeedbackSentLog(folder / "sent.json").entries();
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(entries[0].id, "E29");
    EXPECT_EQ(entries[0].status, SentStatus::sent);
    EXPECT_EQ(entries.back().id, "E0");
}

TEST(SentFeedbackEntries, HeadlineAndEntryOfAReport) {
    struct Case {
        std::string message;
        std::string expected;
    };
    // Ninety characters is the longest headline kept whole. One more, and it becomes 89 characters
    // plus an ellipsis, again 90.
    std::string ninety(90, 'a');
    for (const Case& c : std::vector<Case>{{"\n\nfirst line\nsecond", "first line"},
                                           {"one\r\ntwo", "one"},
                                           {"para\xE2\x80\xA9next", "para"},
                                           {ninety + "\nrest", ninety},
                                           {ninety + "b", std::string(89, 'a') + "\xE2\x80\xA6"},
                                           {"", ""}}) {
        SentFeedback e = entry("A", logBase, c.message);
        EXPECT_EQ(e.headline(), c.expected) << c.message;
    }

    FeedbackReport report;
    report.message = "  broken \n";
    report.email = "   ";
    report.mcpClient = MCPClientInfo{"Editor", "1.2"};
    report.attachments = {
        FeedbackAttachment::withSize("/tmp/a.png", std::nullopt, 5, AttachmentOrigin::file)};
    // Making the entry trims the message, turns an email of blanks into none, joins the client's
    // name and version, and keeps just the name and size of each attachment, not its path.
    SentFeedback made = SentFeedback::of("J", report, true, logBase, SentStatus::sending);
    EXPECT_EQ(made.message, "broken");
    EXPECT_EQ(made.email, std::nullopt);
    EXPECT_EQ(made.agent, "Editor 1.2");
    EXPECT_EQ(made.files, (std::vector<SentFeedback::File>{{"a.png", 5}}));
}
