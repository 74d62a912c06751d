#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "FakeToolCaller.h"
#include "MCPServer/HelperRuntime.h"
#include "MCPServer/ToolCatalog.h"
#include "MCPTestSupport.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeEnvironment;
using testing::FakeToolCaller;
using testing::TemporaryFolder;
using testing::writeInfoPlist;

const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string notification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"Codex"}}})";

// A runtime over a pipe holding `input`, its bundle at build 212, exec recorded instead of run.
class HelperRuntimeHandoverTest : public ::testing::Test {
  protected:
    TemporaryFolder folder;
    fs::path bundle = folder.path() / "Clipmoor.app";
    FakeToolCaller app;
    std::vector<std::string> output;
    std::vector<std::string> log;
    std::vector<ResumeState> execs;
    int sleeps = 0;

    void SetUp() override { writeInfoPlist(bundle, "2.1.0", "212"); }

    HelperRuntime::Handover handover(std::optional<ResumeState> resume = std::nullopt) {
        return {HelperIdentity::at(bundle / "Contents" / "MacOS" / "clipmoor-mcp"),
                std::move(resume),
                std::chrono::seconds(20),
                std::chrono::milliseconds(500),
                [this](std::chrono::duration<double>) { ++sleeps; },
                [this](const ResumeState& state) { execs.push_back(state); },
                [this](const std::string& line) { log.push_back(line); }};
    }

    // Serves `input` to its end; `before` runs after the first line was read.
    void serve(const std::string& input, std::optional<ResumeState> resume = std::nullopt,
               std::function<void(HelperRuntime&, LineReader&)> steps = nullptr) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(ends[1]);
        MCPSession session(app, FakeEnvironment().checks(),
                           {"2.1.0", resume && resume->initialized, resume ? resume->client : std::nullopt});
        LineReader reader(ends[0], resume ? resume->leftover : std::string());
        HelperRuntime runtime(
            session, reader, [this](const std::string& line) { output.push_back(line); }, handover(resume));
        if (steps)
            steps(runtime, reader);
        else
            runtime.run();
        ::close(ends[0]);
    }
};

// Faults: a hand-over triggered by a notification; the state missing the pending line, the bytes
// read past it, the session's client or the hop count.
TEST_F(HelperRuntimeHandoverTest, HandsOverOnTheNextRequestAfterAnUpdate) {
    serve(initialize + "\n" + notification + "\n" + ping + "\n" + ping + "\n", std::nullopt,
          [this](HelperRuntime& runtime, LineReader& reader) {
              runtime.handle(*reader.readLine());
              writeInfoPlist(bundle, "2.2.0", "213");
              runtime.handle(*reader.readLine());
              EXPECT_TRUE(execs.empty()) << "a notification never hands over";
              runtime.handle(*reader.readLine());
          });
    ASSERT_EQ(execs.size(), 1U);
    const ResumeState& state = execs[0];
    EXPECT_EQ(state.pending, ping);
    EXPECT_EQ(state.leftover, ping + "\n");
    EXPECT_TRUE(state.initialized);
    EXPECT_EQ(state.catalogHash, ToolCatalog::hash());
    EXPECT_EQ(state.fromBuild, 212);
    EXPECT_EQ(state.hops, 1);
    EXPECT_EQ(state.client, "codex");
    EXPECT_EQ(log, std::vector<std::string>{"clipmoor-mcp: Clipmoor was updated to 2.2.0 (213); switching"});
    // The exec was recorded, not done: this process answers as after a failed switch.
    EXPECT_EQ(output.size(), 2U);
}

// Faults: the hop count not carried along the chain (a third update would be followed).
TEST_F(HelperRuntimeHandoverTest, ResumedChainCountsHops) {
    ResumeState resume{std::nullopt, "", false, ToolCatalog::hash(), 211, 2, std::nullopt};
    serve(ping + "\n", resume, [this](HelperRuntime& runtime, LineReader&) {
        writeInfoPlist(bundle, "2.2.0", "213");
        runtime.run();
    });
    ASSERT_EQ(execs.size(), 1U);
    EXPECT_EQ(execs[0].hops, 3);
}

// Faults: an unreadable Info.plist not waited for, or waited for with real sleeps or without end.
TEST_F(HelperRuntimeHandoverTest, WaitsForAnUnreadableBundleThenServes) {
    fs::path plist = bundle / "Contents" / "Info.plist";
    serve(ping + "\n", std::nullopt, [&](HelperRuntime& runtime, LineReader& reader) {
        fs::remove(plist);
        runtime.handle(*reader.readLine());
    });
    EXPECT_EQ(sleeps, 40);
    EXPECT_TRUE(execs.empty());
    EXPECT_EQ(output, std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})"});
}

// Faults: the pending request not answered first, the leftover bytes skipped, list_changed sent
// to a client that never initialised or when the catalogue is the same.
TEST_F(HelperRuntimeHandoverTest, ResumedProcessAnswersThePendingRequestFirst) {
    const std::string listChanged = R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})";
    const std::string second = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
    const std::string third = R"({"jsonrpc":"2.0","id":3,"method":"ping"})";
    struct Case {
        bool initialized;
        std::string hash;
        bool notifies;
    };
    for (const Case& c :
         {Case{true, "old", true}, Case{false, "old", false}, Case{true, ToolCatalog::hash(), false}}) {
        SCOPED_TRACE(c.hash);
        output.clear();
        serve(third + "\n", ResumeState{ping, second + "\n", c.initialized, c.hash, 211, 1, "codex"});
        std::vector<std::string> expected{R"({"id":1,"jsonrpc":"2.0","result":{}})"};
        if (c.notifies)
            expected.push_back(listChanged);
        expected.push_back(R"({"id":2,"jsonrpc":"2.0","result":{}})");
        expected.push_back(R"({"id":3,"jsonrpc":"2.0","result":{}})");
        EXPECT_EQ(output, expected);
    }
    EXPECT_EQ(app.clients.front(), "codex");
}

}  // namespace
}  // namespace clipmoor
