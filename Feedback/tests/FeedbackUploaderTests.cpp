/*
 * Sends jobs through the uploader to a fake service that takes the place of the HTTP layer, with a
 * manual clock for the retry pauses. A test first injects failures or sets a hook, then sends,
 * then compares the requests the service saw, the jobs left in the outbox and the time slept.
 * Together they fix the life of a job: it is saved before the first request, gets a ticket from
 * the create request, has its parts sent and is completed. It then leaves the outbox. Passing
 * failures and a shutdown keep the job for a later flush, while refusals and the user's cancel
 * withdraw it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DemoCoreTesting/ManualClock.h"
#include "Feedback/FeedbackUploader.h"
#include "FeedbackTesting/FakeFeedbackService.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using namespace std::chrono_literals;
using clipmoor::feedback::testing::FakeFeedbackService;

namespace {

const SystemTime base = SystemTime(std::chrono::seconds(1'700'000'000));

// The service is shared: the client sends through one pointer while the test injects faults and
// reads requests through the other. Calling uploader() again on the same fixture acts as a later
// run, because the outbox and the service keep their state.
struct UploaderFixture {
    clipmoor::testing::TemporaryFolder folder;
    clipmoor::testing::ManualClock clock;
    std::shared_ptr<FakeFeedbackService> service = std::make_shared<FakeFeedbackService>();
    FeedbackOutbox outbox{folder / "outbox"};
    std::stop_source shutdown;

    // `tries` counts the first attempt too, so 1 means no retry at all.
    FeedbackUploader uploader(int tries = 3) {
        return FeedbackUploader(FeedbackClient(feedback::testing::fakeBase, "feedback.test", service), outbox,
                                clock, shutdown.get_token(), tries);
    }

    // The temporary stream closes at the end of its statement, so the file has its full size when
    // the path is returned.
    std::filesystem::path file(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }

    // Writes the files first, since making an attachment reads the file's size from disk. Jobs
    // share one creation time unless a test changes it.
    FeedbackJob job(std::vector<std::pair<std::string, std::string>> files = {},
                    std::string id = randomUUID()) {
        FeedbackJob j;
        j.id = std::move(id);
        j.report.message = "it broke";
        for (const auto& [name, bytes] : files)
            j.report.attachments.push_back(
                *FeedbackAttachment::make(file(name, bytes), std::nullopt, AttachmentOrigin::file));
        j.createdAt = base;
        return j;
    }
};

// Returns null when nothing was thrown, which as() then reports as a failure. Some tests call it
// only to get past an expected error and ignore the result.
std::exception_ptr failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Returns a copy of the error as type E, and a class derived from E matches too. With no error or
// another type it records the failure and then throws, so the test ends there instead of going on
// with a value it does not have.
template <class E>
E as(std::exception_ptr error) {
    if (!error) {
        ADD_FAILURE() << "no error";
        throw std::logic_error("no error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "other error: " << other.what();
    }
    throw std::logic_error("unexpected error type");
}

}  // namespace

TEST(FeedbackUploader, ReportWithoutAttachments) {
    UploaderFixture f;
    std::vector<double> progress;
    FeedbackJob job = f.job();
    std::string reference = f.uploader().send(job, [&](double p) { progress.push_back(p); });
    EXPECT_EQ(reference, f.service->lastId());
    // The complete request is sent even when there are no parts, because it is what finishes the
    // report.
    EXPECT_EQ(f.service->requests(),
              (std::vector<std::string>{"POST /v1/feedback", "POST /v1/feedback/fb_1/complete"}));
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));
    EXPECT_TRUE(f.outbox.list().empty());
}

// Fault: parts cut at the wrong bytes or numbered from 0; an empty file dividing by zero.
TEST(FeedbackUploader, PartsCoverEachFileInOrder) {
    // The fake's parts are 4 bytes long here, so the 10 bytes are cut into "0123", "4567" and
    // "89", numbered from 1.
    UploaderFixture f;
    std::vector<double> progress;
    FeedbackJob job = f.job({{"a.log", "0123456789"}, {"empty.txt", ""}});
    f.uploader().send(job, [&](double p) { progress.push_back(p); });
    auto stored = f.service->report("fb_1");
    EXPECT_TRUE(stored.completed);
    EXPECT_EQ(stored.parts["att1"],
              (std::map<std::int64_t, std::string>{{1, "0123"}, {2, "4567"}, {3, "89"}}));
    // An empty file still sends one part without bytes, so the service learns that the file is
    // there.
    EXPECT_EQ(stored.parts["att2"], (std::map<std::int64_t, std::string>{{1, ""}}));
    // The values are the start, then 4/10, 8/10 and 10/10 after the log's parts, 10/10 again after
    // the empty part, and 1.0 on completion.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.4, 0.8, 1.0, 1.0, 1.0}));

    UploaderFixture g;
    progress.clear();
    g.uploader().send(g.job({{"empty.txt", ""}}), [&](double p) { progress.push_back(p); });
    // With 0 bytes in total there is no fraction to work out, so progress stays at 0.0 after the
    // empty part and reaches 1.0 only on completion.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.0, 1.0}));
}

// Fault: a passing outage losing the report, or retries hammering the service without a pause.
TEST(FeedbackUploader, TransientFailuresAreRetriedThenKept) {
    UploaderFixture f;
    // An injection names the method, a piece of the path, the status and how often it applies. Two
    // 503 answers leave the third try to succeed, after two pauses of 6 seconds together.
    f.service->inject({"PUT", "/parts/2", 503, 2});
    f.uploader().send(f.job({{"a.log", "0123456789"}}), {});
    EXPECT_EQ(f.service->count("PUT /v1/feedback/fb_1/attachments/att1/parts/2"), 3u);
    EXPECT_EQ(f.clock.sleeps(), 2);
    EXPECT_EQ(f.clock.slept(), 6s);
    EXPECT_TRUE(f.service->report("fb_1").completed);

    UploaderFixture g;
    // Three refusals use up the tries for part 2, so the first run ends there with part 1 stored.
    g.service->inject({"PUT", "/parts/2", 503, 3});
    // Status 0 plays a connection without any answer. The first run stops before complete, so this
    // waits for the second one.
    g.service->inject({"POST", "/complete", 0, 1});
    FeedbackJob job = g.job({{"a.log", "0123456789"}});
    auto error = failureOf([&] { g.uploader().send(job, {}); });
    EXPECT_EQ(as<FeedbackError>(error).status(), 503);
    auto kept = g.outbox.list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].attempts, 1);
    ASSERT_TRUE(kept[0].ticket);
    EXPECT_EQ(kept[0].ticket->id, "fb_1");
    // A job that is kept must not be cancelled on the service, or its saved ticket would be
    // useless in the next run.
    EXPECT_EQ(g.service->count("DELETE"), 0u);

    // The next run asks what the service holds and sends only the rest, under the same ticket;
    // offline once on complete is retried.
    auto outcomes = g.uploader().flushOutbox();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, FlushOutcome::Result::sent);
    EXPECT_EQ(outcomes[0].reference, "fb_1");
    EXPECT_EQ(g.service->count("POST /v1/feedback"), 3u);  // one create, complete twice
    EXPECT_EQ(g.service->count("GET /v1/feedback/fb_1"), 1u);
    // Part 1 was stored in the first run and is not sent again; part 3 was never reached then and
    // is sent now.
    EXPECT_EQ(g.service->count("/parts/1"), 1u);
    EXPECT_EQ(g.service->count("/parts/3"), 1u);
    EXPECT_EQ(g.service->report("fb_1").parts["att1"].size(), 3u);
    EXPECT_TRUE(g.outbox.list().empty());
}

// Fault: a refused report retried forever, or left in the outbox to be refused again at each start.
TEST(FeedbackUploader, RefusalsWithdrawTheJobWithOneCancel) {
    // `sends` counts the requests that meet the injected failure, and `cancels` the DELETE
    // requests that follow.
    struct Case {
        const char* name;
        FakeFeedbackService::Injection injection;
        int tries;
        std::size_t sends;
        std::size_t cancels;
    };
    // The 404 and 409 come after the report was created, so there is something to cancel. The 499
    // refuses the create request itself: no ticket exists, and no DELETE can be sent.
    for (const Case& c : std::vector<Case>{
             {"404 on a part", {"PUT", "/parts/1", 404, 1}, 3, 1, 1},
             {"409 on complete", {"POST", "/complete", 409, 1}, 3, 1, 1},
             {"499 on create", {"POST", "/v1/feedback", 499, 1}, 3, 1, 0},
             {"429 with one try", {"PUT", "/parts/1", 429, 1}, 1, 1, 0},
         }) {
        SCOPED_TRACE(c.name);
        UploaderFixture f;
        f.service->inject(c.injection);
        auto error = failureOf([&] { f.uploader(c.tries).send(f.job({{"a.log", "0123"}}), {}); });
        EXPECT_EQ(as<FeedbackError>(error).status(), c.injection.status);
        // Counting by method also takes in the create request, so the failing complete expects 1 +
        // 1 = 2 POSTs.
        EXPECT_EQ(f.service->count(c.injection.method + " "),
                  c.sends + (c.injection.method == "POST" && c.injection.pathPart == "/complete" ? 1 : 0));
        EXPECT_EQ(f.service->count("DELETE"), c.cancels);
        // 429 with one try is retryable, so its job stays.
        EXPECT_EQ(f.outbox.list().size(), c.tries == 1 ? 1u : 0u);
        // Refusals are not retried, and a single try leaves no retry to wait for.
        EXPECT_EQ(f.clock.sleeps(), 0);
    }
}

// Fault: a file changed after attaching sent as something the user never saw, or a FIFO blocking
// the upload forever.
TEST(FeedbackUploader, ChangedFilesAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    // The first cases can be told by size or by the missing file: "0123" grows to 5 bytes or
    // shrinks to 2. The swapped file "abcd" has the same 4 bytes in length, so a check of the size
    // alone would let it through.
    for (const Case& c : std::vector<Case>{
             {"grew", [](const auto& p) { std::ofstream(p, std::ios::app) << "x"; }},
             {"shrank", [](const auto& p) { std::ofstream(p, std::ios::trunc) << "01"; }},
             {"removed", [](const auto& p) { std::filesystem::remove(p); }},
             {"replaced by a folder",
              [](const auto& p) {
                  std::filesystem::remove(p);
                  std::filesystem::create_directory(p);
              }},
             {"swapped for another file of its size",
              [](const auto& p) {
                  // Made beside it first, so it cannot reuse the old inode.
                  std::ofstream(p.string() + ".new") << "abcd";
                  std::filesystem::rename(p.string() + ".new", p);
              }},
             {"replaced by a FIFO",
              [](const auto& p) {
                  std::filesystem::remove(p);
                  ::mkfifo(p.c_str(), 0600);
              }},
             {"replaced by a link to /dev/zero",
              [](const auto& p) {
                  std::filesystem::remove(p);
                  std::filesystem::create_symlink("/dev/zero", p);
              }},
         }) {
        SCOPED_TRACE(c.name);
        // The change is tried on a new job and on one that already has a ticket. For the second,
        // three 503 answers make a first send fail, which leaves the job in the outbox with its
        // ticket.
        for (bool withTicket : {false, true}) {
            UploaderFixture f;
            FeedbackJob job = f.job({{"a.log", "0123"}});
            if (withTicket) {
                f.service->inject({"PUT", "/parts/1", 503, 3});
                failureOf([&] { f.uploader().send(job, {}); });
                // The saved copy is taken because it is the one that holds the ticket.
                job = f.outbox.list().at(0);
            }
            // The setup run has made requests of its own; only those after this point belong to
            // the send under test.
            std::size_t before = f.service->requests().size();
            c.change(job.report.attachments[0].url);
            auto error = failureOf([&] { f.uploader().send(job, {}); });
            EXPECT_EQ(as<FeedbackError>(error), FeedbackError::fileChanged("a.log"));
            auto requests = f.service->requests();
            // Files are checked before anything is sent. A new job makes no request at all, and
            // one with a ticket makes only the DELETE, without first asking what the service
            // holds.
            EXPECT_EQ(requests.size() - before, withTicket ? 1u : 0u);
            if (withTicket) {
                EXPECT_EQ(requests.back(), "DELETE /v1/feedback/fb_1");
            }
            EXPECT_TRUE(f.outbox.list().empty());
        }
    }
}

// Fault: Stop leaving a half-sent report on the service; Quit throwing away a report the user sent.
TEST(FeedbackUploader, CancelWithdrawsButShutdownKeeps) {
    {
        // The token is already stopped when send() begins, so no request goes out and no job file
        // stays behind.
        UploaderFixture f;
        std::stop_source cancel;
        cancel.request_stop();
        auto error = failureOf([&] {
            f.uploader().send(f.job({{"a.log", "0123"}}), {}, cancel.get_token());
        });
        as<FeedbackCancelled>(error);
        EXPECT_TRUE(f.service->requests().empty());
        EXPECT_TRUE(f.outbox.list().empty());
    }
    {
        UploaderFixture f;
        std::stop_source cancel;
        // The hook asks for the stop while part 2 of 3 is being sent. A ticket exists by then, so
        // the report has to be withdrawn with a DELETE.
        f.service->onRequest = [&](const FeedbackRequest& r) {
            if (r.url.ends_with("/parts/2"))
                cancel.request_stop();
        };
        auto error = failureOf([&] {
            f.uploader().send(f.job({{"a.log", "0123456789"}}), {}, cancel.get_token());
        });
        as<FeedbackCancelled>(error);
        EXPECT_EQ(f.service->count("DELETE /v1/feedback/fb_1"), 1u);
        EXPECT_TRUE(f.service->report("fb_1").cancelled);
        EXPECT_TRUE(f.outbox.list().empty());
    }
    {
        UploaderFixture f;
        // The stop comes at the same moment as in the block before but through the shutdown token,
        // and the outcome is the opposite: no DELETE, and the job stays with its ticket for the
        // next start.
        f.service->onRequest = [&](const FeedbackRequest& r) {
            if (r.url.ends_with("/parts/2"))
                f.shutdown.request_stop();
        };
        auto error = failureOf([&] { f.uploader().send(f.job({{"a.log", "0123456789"}}), {}); });
        as<FeedbackInterrupted>(error);
        EXPECT_EQ(f.service->count("DELETE"), 0u);
        auto kept = f.outbox.list();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].ticket);
    }
    {
        // A stop during a backoff wait is a cancellation too.
        UploaderFixture f;
        std::stop_source cancel;
        f.service->inject({"POST", "/v1/feedback", 503, 1});
        // The refused create leads to a pause, and the hook asks for the stop inside it. The job
        // must be withdrawn instead of waiting for another try.
        f.clock.onSleep = [&](auto) { cancel.request_stop(); };
        auto error = failureOf([&] { f.uploader().send(f.job(), {}, cancel.get_token()); });
        as<FeedbackCancelled>(error);
        EXPECT_TRUE(f.outbox.list().empty());
    }
}

// Fault: a report shown as waiting for a later try although no job file holds it.
TEST(FeedbackUploader, AJobThatCannotBeSavedFailsAtOnce) {
    UploaderFixture f;
    // A plain file at the outbox path makes it impossible to create the folder, so saving the job
    // fails.
    std::ofstream(f.folder / "outbox") << "a file where the folder belongs";
    // Were the job sent in spite of that, these answers would bring a FeedbackError, which the
    // handler below reports as the wrong kind of failure.
    f.service->inject({"POST", "/v1/feedback", 503, 3});
    auto error = failureOf([&] { f.uploader().send(f.job(), {}); });
    try {
        std::rethrow_exception(error);
    } catch (const FeedbackError&) {
        FAIL() << "reported as a service failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("couldn't save the report"), std::string::npos) << e.what();
    }
    // Saving comes before the first request, so the service never hears of a report that could not
    // be kept.
    EXPECT_TRUE(f.service->requests().empty());
}

// Fault: a ticket whose parts do not cover the file sending a part from beyond its end, or none.
TEST(FeedbackUploader, UnsoundTicketsWithdrawTheJob) {
    // 10 bytes in parts of 4 need exactly 3 parts. With 2 the last two bytes would be lost, part 5
    // would begin at byte 16, beyond the end, and 0 parts would send nothing. A part size of 0
    // cannot cut the file at all.
    for (auto edit : std::vector<std::function<void(FeedbackTicket&)>>{
             [](FeedbackTicket& t) { t.partSize = 0; },
             [](FeedbackTicket& t) { t.attachments[0].parts = 2; },
             [](FeedbackTicket& t) { t.attachments[0].parts = 5; },
             [](FeedbackTicket& t) { t.attachments[0].parts = 0; },
         }) {
        UploaderFixture f;
        f.service->editTicket = edit;
        auto error = failureOf([&] { f.uploader().send(f.job({{"a.log", "0123456789"}}), {}); });
        as<FeedbackTicketError>(error);
        // The ticket is checked before the first part goes out. The report already exists on the
        // service by then, so one DELETE takes it back.
        EXPECT_EQ(f.service->count("PUT"), 0u);
        EXPECT_EQ(f.service->count("DELETE"), 1u);
        EXPECT_TRUE(f.outbox.list().empty());
    }
    // Fewer ticket attachments than files: the rest is not sent, complete still is.
    UploaderFixture f;
    // The ticket now covers only a.log, so one PUT is expected for the two files.
    f.service->editTicket = [](FeedbackTicket& t) { t.attachments.resize(1); };
    f.uploader().send(f.job({{"a.log", "0123"}, {"b.log", "4567"}}), {});
    EXPECT_EQ(f.service->count("PUT"), 1u);
    EXPECT_TRUE(f.service->report("fb_1").completed);
}

TEST(FeedbackUploader, FlushGoesOnAfterFailuresAndSkipsJobsInFlight) {
    UploaderFixture f;
    FeedbackJob first = f.job({{"a.log", "0123"}}, "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
    FeedbackJob second = f.job({{"b.log", "0123"}}, "1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
    FeedbackJob third = f.job({{"c.log", "0123"}}, "2F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0");
    second.createdAt = base + 1s;
    third.createdAt = base + 2s;
    // Saved out of order, so the outcomes below follow the creation times and not the order of
    // saving.
    for (const auto& job : {third, first, second})
        f.outbox.save(job);
    // The service numbers reports in the order they are created, so this path piece hits only the
    // second job.
    f.service->inject({"PUT", "fb_2/", 404, 1});
    auto outcomes = f.uploader().flushOutbox();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].jobId, first.id);
    EXPECT_EQ(outcomes[0].result, FlushOutcome::Result::sent);
    EXPECT_EQ(outcomes[1].jobId, second.id);
    EXPECT_EQ(outcomes[1].result, FlushOutcome::Result::withdrawn);
    // A flush gives a failure back as an outcome instead of throwing, so the third job is still
    // sent.
    EXPECT_EQ(outcomes[1].problem, "Injected 404.");
    EXPECT_EQ(outcomes[2].result, FlushOutcome::Result::sent);
    EXPECT_EQ(outcomes[2].reference, "fb_3");

    // A flush that starts while a job is being sent leaves that job to its sender.
    UploaderFixture g;
    // The same uploader does both the send and the flush inside it, so it can know which job is in
    // flight.
    FeedbackUploader uploader = g.uploader();
    FeedbackJob job = g.job({{"a.log", "0123"}});
    std::vector<FlushOutcome> during;
    // While the part is being sent the job's file is already in the outbox, so the flush finds it
    // there and has to leave it alone.
    g.service->onRequest = [&](const FeedbackRequest& r) {
        if (r.method == "PUT")
            during = uploader.flushOutbox();
    };
    uploader.send(job, {});
    EXPECT_TRUE(during.empty());
    // One create and one complete. A flush that took the job as well would have added requests.
    EXPECT_EQ(g.service->count("POST /v1/feedback"), 2u);
}

TEST(FeedbackUploader, EveryRunRaisesAttempts) {
    UploaderFixture f;
    // Six failures are two runs of three tries, so the third run meets none and succeeds.
    f.service->inject({"POST", "/v1/feedback", 0, 6});
    FeedbackJob job = f.job();
    for (int run = 1; run <= 2; ++run) {
        failureOf([&] { f.uploader().send(job, {}); });
        // The count lives in the saved job, so it is read back after each run and passed to the
        // next: 1 after the first, 2 after the second.
        job = f.outbox.list().at(0);
        EXPECT_EQ(job.attempts, run);
    }
    f.uploader().send(job, {});
    EXPECT_TRUE(f.outbox.list().empty());
}
