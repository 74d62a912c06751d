// The client and the uploader over the real HTTP client against the python service of the v1
// contract on 127.0.0.1, with its faults: overload, hangs, resets, redirects and bad tickets.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DemoCoreTesting/ManualClock.h"
#include "Feedback/FeedbackUploader.h"
#include "FeedbackTesting/LoopbackFeedbackService.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;
using namespace std::chrono_literals;

namespace {

// Members are built in the order they are declared, so the folder exists before the service and
// the outbox get paths inside it, and it is destroyed after them. The clock is a manual one, which
// lets retry pauses be added up without being waited for.
struct LoopbackFixture {
    clipmoor::testing::TemporaryFolder folder;
    feedback::testing::LoopbackFeedbackService service{CLIPMOOR_FEEDBACK_SERVICE, folder.path()};
    clipmoor::testing::ManualClock clock;
    FeedbackOutbox outbox{folder / "outbox"};
    std::stop_source shutdown;

    // Builds a new uploader and client at each call over the same outbox and clock, which is how a
    // test plays a restart of the program. The token comes from whatever `shutdown` holds at that
    // moment, so replace `shutdown` before the call, not after it.
    FeedbackUploader uploader(std::chrono::milliseconds timeout = 10s) {
        return FeedbackUploader(FeedbackClient(service.base(), "127.0.0.1", makeNetworkFeedbackHTTP(timeout)),
                                outbox, clock, shutdown.get_token());
    }

    // Writes the file in blocks of 65536 bytes and cuts the last one to fit. A size of 10 takes
    // one write of 10 bytes; 50000000 takes 762 full blocks and a last one of 61568.
    FeedbackJob job(const std::string& name, std::int64_t size) {
        {
            // The inner scope closes the stream, so the bytes are flushed before the attachment is
            // made and its size is read.
            std::ofstream out(folder / name, std::ios::binary);
            std::string block(1 << 16, 'z');
            for (std::int64_t written = 0; written < size; written += static_cast<std::int64_t>(block.size()))
                out.write(block.data(),
                          static_cast<std::streamsize>(std::min<std::int64_t>(block.size(), size - written)));
        }
        FeedbackJob j{randomUUID(), {}, std::nullopt, SystemTime(1000s), 0};
        j.report.message = "over the wire";
        j.report.attachments.push_back(
            *FeedbackAttachment::make(folder / name, std::nullopt, AttachmentOrigin::file));
        return j;
    }

    // Asks the service for its state anew, so the result shows the moment of the call. The id must
    // be one the service has given out, because the lookup is dereferenced unchecked.
    JSONValue report(const std::string& id) const { return *service.state().get("reports")->get(id); }
};

// A run without an exception gives "no failure", so a missing error shows up as a wrong text in
// the caller's comparison.
std::string failureText(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

}  // namespace

TEST(FeedbackLoopback, ReportAndPartsArrive) {
    LoopbackFixture f;
    // With 4-byte parts the 10 bytes go as 4, 4 and 2. Part 2 is refused twice and passes on the
    // third try, hence three PUTs for it below.
    f.service.control(JSONValue::parse(
        R"({"part_size":4,"inject":[{"method":"PUT","path":"/parts/2","status":503,"times":2}]})"));
    std::string reference = f.uploader().send(f.job("a.log", 10), {});
    EXPECT_EQ(reference, "fb_1");
    JSONValue stored = f.report("fb_1");
    EXPECT_EQ(*stored.get("completed"), JSONValue(true));
    EXPECT_EQ(*stored.get("parts"), JSONValue::parse(R"({"att1/1":4,"att1/2":4,"att1/3":2})"));
    // Kept in a named value because `requests` refers into it; a temporary would be gone before
    // the count.
    const JSONValue state = f.service.state();
    const auto& requests = *state.get("requests")->asArray();
    EXPECT_EQ(std::count(requests.begin(), requests.end(),
                         JSONValue("PUT /v1/feedback/fb_1/attachments/att1/parts/2")),
              3);
    EXPECT_EQ(*stored.get("report")->get("message"), JSONValue("over the wire"));
    // The two pauses after the refused tries add up to 6 seconds on the manual clock.
    EXPECT_EQ(f.clock.slept(), 6s);
}

// Fault: a redirect followed (the token sent elsewhere), a hang holding the upload forever, a reset
// taken for a refusal, or a bad ticket read past its file.
TEST(FeedbackLoopback, FaultsOfTheService) {
    // `kept` tells whether the job must still be in the outbox after the failure, and `text` is
    // how the error message has to begin.
    struct Case {
        const char* name;
        const char* control;
        bool kept;
        const char* text;
    };
    // Three injected faults use up the tries of one send, so those cases fail with the job kept.
    // The redirect and the unusable ticket are final answers: one is enough, and the job is
    // withdrawn.
    for (const Case& c : std::vector<Case>{
             {"429 outlasting the tries",
              R"({"inject":[{"method":"POST","path":"/v1/feedback","status":429,"times":3}]})", true,
              "Injected 429."},
             {"a redirect is an answer",
              R"({"inject":[{"method":"POST","path":"/v1/feedback","status":"redirect","times":1}]})", false,
              "The server answered 302."},
             {"hangs time out",
              R"({"inject":[{"method":"POST","path":"/v1/feedback","status":"hang","times":3}]})", true,
              "Couldn't reach 127.0.0.1"},
             {"resets are offline",
              R"({"inject":[{"method":"POST","path":"/v1/feedback","status":"reset","times":3}]})", true,
              "Couldn't reach 127.0.0.1"},
             {"a ticket without parts", R"({"part_size":4,"ticket":{"part_size":0}})", false,
              "The feedback service answered with an unusable upload ticket."},
         }) {
        SCOPED_TRACE(c.name);
        LoopbackFixture f;
        f.service.control(JSONValue::parse(c.control));
        // A hang is waited out in real time by the HTTP client, not on the manual clock. The short
        // timeout keeps three hanging tries near 1.5 seconds instead of 30.
        std::string text = failureText([&] { f.uploader(500ms).send(f.job("a.log", 10), {}); });
        EXPECT_EQ(text.find(c.text), 0u) << text;
        EXPECT_EQ(f.outbox.list().size(), c.kept ? 1u : 0u);
    }
}

// Fault: a restart sending a large attachment again from its first byte.
TEST(FeedbackLoopback, AnInterruptedLargeUploadResumesFromTheDoneParts) {
    LoopbackFixture f;
    // Parts of 1048576 bytes cut the 50000000 bytes into 47 full parts and a last one of 716928,
    // so 48 in all.
    f.service.control(JSONValue::parse(R"({"part_size":1048576})"));
    FeedbackJob job = f.job("big.mp4", 50 * 1000 * 1000);
    EXPECT_THROW(f.uploader().send(job,
                                   [&](double fraction) {
                                       // The fraction first passes one half after part 24
                                       // (25165824 of 50000000 bytes, about 0.503), so the stop
                                       // falls between parts with many done and many still to
                                       // send.
                                       if (fraction > 0.5)
                                           f.shutdown.request_stop();
                                   }),
                 FeedbackInterrupted);
    ASSERT_EQ(f.outbox.list().size(), 1u);

    // The next start: a fresh uploader flushes what waits.
    f.shutdown = std::stop_source();
    auto outcomes = f.uploader().flushOutbox();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, FlushOutcome::Result::sent);
    JSONValue stored = f.report("fb_1");
    EXPECT_EQ(*stored.get("completed"), JSONValue(true));
    const auto& arrivals = *stored.get("arrivals")->asObject();
    // 48 entries with a count of 1 cover both runs together: nothing is missing, and no part sent
    // before the stop was sent again.
    EXPECT_EQ(arrivals.size(), 48u);
    for (const auto& [part, count] : arrivals)
        EXPECT_EQ(count, JSONValue(1)) << part;
}
