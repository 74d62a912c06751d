// A 200 MB attachment sent to the loopback feedback service in 8 MiB parts, beside its anchor in the
// same run: curl --upload-file of the same file to the same service in one request. The uploader
// keeps one part's bytes in memory at a time.

#include <benchmark/benchmark.h>

#include <fstream>

#include "DemoCore/process/Shell.h"
#include "DemoCoreTesting/ManualClock.h"
#include "Feedback/FeedbackUploader.h"
#include "FeedbackTesting/LoopbackFeedbackService.h"
#include "TestSupport/BuildPaths.h"
#include "TestSupport/TemporaryFolder.h"

using namespace clipmoor;
using namespace clipmoor::feedback;

namespace {

// Times two routes for the same bytes into one service: the uploader's whole job cycle, and a bare
// curl transfer that leaves out job files and completion. Both benchmarks share one lazily built
// stand holding the folder, service and source file, so neither pays for setup inside its timed
// loop.
constexpr std::int64_t fileBytes = 200 * 1000 * 1000;

struct Stand {
    // Declared first because the service and the file path are built from it; reverse destruction
    // also ends the service before the folder.
    clipmoor::testing::TemporaryFolder folder{"clipmoor-upload-bench", "/dev/shm"};
    feedback::testing::LoopbackFeedbackService service{CLIPMOOR_FEEDBACK_SERVICE, folder.path()};
    std::filesystem::path file = folder / "big.mp4";

    Stand() {
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, 'v');
        // The last write is shortened to hit the exact size: 190 full blocks make 199,229,440
        // bytes, and the 191st writes the remaining 770,560.
        for (std::int64_t written = 0; written < fileBytes;
             written += static_cast<std::int64_t>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min<std::int64_t>(block.size(), fileBytes - written)));
        // With this part size the file takes 24 parts: 23 full ones and a last one of 7,062,016
        // bytes.
        service.control(JSONValue::parse(R"({"part_size":8388608})"));
    }
};

Stand& stand() {
    static Stand shared;
    return shared;
}

void uploadParts(benchmark::State& state) {
    Stand& s = stand();
    clipmoor::testing::ManualClock clock;
    FeedbackUploader uploader(FeedbackClient(s.service.base(), "127.0.0.1", makeNetworkFeedbackHTTP()),
                              FeedbackOutbox(s.folder / "outbox"), clock);
    for (auto _ : state) {
        // A new id per iteration makes each send a separate job with no ticket, so creating the
        // report is timed too.
        FeedbackJob job{randomUUID(), {}, std::nullopt, clock.now(), 0};
        job.report.message = "bench";
        job.report.attachments.push_back(
            *FeedbackAttachment::make(s.file, std::nullopt, AttachmentOrigin::file));
        benchmark::DoNotOptimize(uploader.send(job, {}));
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
}
// Wall time counts here, since CPU time of this thread would miss work done in other processes.
BENCHMARK(uploadParts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void curlUploadFile(benchmark::State& state) {
    Stand& s = stand();
    FeedbackClient client(s.service.base(), "127.0.0.1", makeNetworkFeedbackHTTP());
    FeedbackReport report;
    report.message = "anchor";
    report.attachments.push_back(*FeedbackAttachment::make(s.file, std::nullopt, AttachmentOrigin::file));
    // Created once, outside the loop: each iteration sends the whole file as part 1 of this same
    // ticket.
    FeedbackTicket ticket = client.create(report);
    std::string url = s.service.base() + "/v1/feedback/" + ticket.id + "/attachments/att1/parts/1";
    Shell::Options options;
    options.timeout = std::chrono::seconds(300);
    for (auto _ : state)
        Shell::runChecked("/usr/bin/curl",
                          {"-sS", "--upload-file", s.file.string(), "-H",
                           "authorization: Bearer " + ticket.uploadToken, url},
                          options);
    state.SetBytesProcessed(state.iterations() * fileBytes);
}
BENCHMARK(curlUploadFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
