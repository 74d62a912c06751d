#include <gtest/gtest.h>

#include <cerrno>

#include "AppFeature/ToolRouter.h"
#include "AppTestSupport.h"
#include "DemoCore/documents/Project.h"
#include "DemoCore/documents/ProjectLibrary.h"

using namespace clipmoor;

namespace {

struct FakeStudio final : StudioService {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<std::optional<StudioCaller>> noted;
    JSONValue handle(const std::string& tool, const JSONValue&, const std::optional<std::string>&,
                     const std::optional<StudioCaller>& caller) override {
        std::lock_guard guard(lock);
        calls.push_back(tool + (caller ? "@" + std::to_string(caller->pid) : ""));
        if (tool == "end_take")
            throw ToolError("no_take", "No take is running.");
        return JSONValue::object({{"ok", true}});
    }
    void noteActivity(const std::optional<StudioCaller>& caller) override {
        std::lock_guard guard(lock);
        noted.push_back(caller);
    }
    std::vector<DoctorCheck> doctor(const JSONValue&, const std::optional<std::string>&) override {
        return {DoctorCheck{"macos", "OS", DoctorCheck::Status::ok, "fine", std::nullopt}};
    }
    JSONValue status() override {
        return JSONValue::object({{"session", nullptr}, {"app", nullptr}, {"take", nullptr}});
    }
    void shutdown() override {}
};

struct FakeMedia final : MediaService {
    std::vector<std::string> calls;
    std::filesystem::path root = "/tmp/library";
    JSONValue handle(const std::string& tool, const JSONValue&) override {
        calls.push_back(tool);
        return JSONValue::object({{"tool", tool}});
    }
    std::int64_t activeExports() override { return 0; }
    std::filesystem::path libraryRoot() override { return root; }
};

struct RouterFixture {
    std::shared_ptr<FakeStudio> studio = std::make_shared<FakeStudio>();
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    test::RecordingTelemetry telemetry;
    test::ManualClock logClock{SystemTime{}};
    DiagnosticsLog log{[](const std::string& line) { return line; }, nullptr, logClock};
    std::vector<std::string> probed;
    int probeResult = 0;
    FolderAccess folders{[this](const std::string& path) {
                             probed.push_back(path);
                             return probeResult;
                         },
                         "/home/nobody"};
    test::ManualClock clock{test::appEpoch};
    std::vector<ToolActivity> activity;

    ToolRouter make() {
        ToolRouter::Services services{studio,
                                      media,
                                      std::make_shared<UnavailableTool>("import_video"),
                                      std::make_shared<UnavailableTool>("send_feedback"),
                                      "/Applications/Clipmoor.app",
                                      &log,
                                      &telemetry,
                                      &folders,
                                      &clock};
        return ToolRouter(std::move(services),
                          ToolTelemetry(
                              std::nullopt, [](const std::string&) { return true; }, nullptr),
                          [this](const ToolActivity& a) { activity.push_back(a); });
    }
};

IPCRequest request(std::string tool, JSONValue arguments = JSONValue::Object{}) {
    IPCRequest r;
    r.id = 7;
    r.tool = std::move(tool);
    r.arguments = std::move(arguments);
    return r;
}

}  // namespace

// A tool sent to the wrong service (or a take screenshot without the folder check) is a routing fault.
TEST(ToolRouter, DispatchesByNameWithFolderCheckOnlyWhereNeeded) {
    struct Case {
        const char* tool;
        JSONValue arguments;
        const char* service;
        bool folderChecked;
    };
    const std::vector<Case> cases{
        {"screenshot", JSONValue::object({{"take_id", nullptr}}), "media", true},
        {"screenshot", JSONValue::Object{}, "studio", false},
        {"list_music", JSONValue::Object{}, "media", false},
        {"render", JSONValue::Object{}, "media", true},
        {"tap", JSONValue::Object{}, "studio", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.arguments.encode());
        RouterFixture f;
        ToolRouter router = f.make();
        IPCResponse response = router.handle(request(c.tool, c.arguments));
        EXPECT_EQ(response.id, 7);
        EXPECT_TRUE(response.result);
        EXPECT_EQ(f.media->calls.size(), std::string(c.service) == "media" ? 1u : 0u);
        EXPECT_EQ(f.studio->calls.size(), std::string(c.service) == "studio" ? 1u : 0u);
        EXPECT_EQ(!f.probed.empty(), c.folderChecked);
        EXPECT_EQ(f.studio->noted.size(), 1u);
    }
}

// Fault: a tool of the shared list (the catalogue the agent sees) that the app has no route for.
TEST(ToolRouter, EveryToolOfTheSharedListHasARoute) {
    for (const auto& [id, name] : tools::all) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(ToolRouter::routeOf(name));
    }
}

// Fault: a name that is no tool reached the media studio or probed a folder, or was answered before
// the studio (which refuses it with "unknown_tool" after its gate and ownership check).
TEST(ToolRouter, NamesOfNoToolGoToTheStudioAlone) {
    for (const std::string& name : {std::string("_secret"), std::string("Tap"), std::string("tap "),
                                    std::string(), std::string(5000, 'x')}) {
        SCOPED_TRACE(name.substr(0, 20));
        RouterFixture f;
        ToolRouter router = f.make();
        router.handle(request(name));
        EXPECT_EQ(f.studio->calls, std::vector<std::string>{name + "@0"});
        EXPECT_TRUE(f.media->calls.empty());
        EXPECT_TRUE(f.probed.empty());
    }
}

// Fault: the observer or telemetry saw the text of a masked type_text.
TEST(ToolRouter, ObserversNeverSeeAMaskedText) {
    RouterFixture f;
    ToolRouter router = f.make();
    router.handle(request("type_text", JSONValue::object({{"text", "hunter2"}, {"mask", true}})));
    ASSERT_EQ(f.activity.size(), 2u);
    for (const ToolActivity& activity : f.activity)
        EXPECT_EQ(activity.arguments.jsonString().find("hunter2"), std::string::npos);
    for (const auto& event : f.telemetry.events())
        EXPECT_EQ(JSONValue(event.properties).jsonString().find("hunter2"), std::string::npos);
}

// A refused library folder must fail the call before the media studio is asked.
TEST(ToolRouter, RefusedFolderFailsBeforeTheService) {
    RouterFixture f;
    f.probeResult = EACCES;
    ToolRouter router = f.make();
    IPCResponse response = router.handle(request("export"));
    ASSERT_TRUE(response.error);
    EXPECT_EQ(response.error->code, "folder_access_denied");
    EXPECT_TRUE(f.media->calls.empty());
}

// Log lines, telemetry order and observer events of a good and a failed call.
TEST(ToolRouter, LogsReportsAndObservesEveryCall) {
    RouterFixture f;
    ToolRouter router = f.make();
    IPCRequest good = request("tap");
    good.helperPid = 4242;
    good.client = "claude-code/1.2/x";
    router.handle(good);
    IPCResponse failed = router.handle(request("end_take"));
    ASSERT_TRUE(failed.error);

    auto lines = f.log.recent();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" tool tap ok in 0 ms")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" tool end_take failed in 0 ms: no_take: No take is running."))
        << lines[1];

    EXPECT_EQ(f.studio->calls.front(), "tap@4242");
    EXPECT_EQ(f.telemetry.names(), (std::vector<std::string>{"mcp_client_connected", "mcp_tool_called",
                                                             "mcp_tool_called", "take_ended"}));
    const auto events = f.telemetry.events();
    EXPECT_EQ(events[0].properties.at("client"), JSONValue("claude-code"));
    EXPECT_EQ(events[0].properties.at("client_version"), JSONValue("1.2/x"));
    EXPECT_EQ(events[1].properties.at("client"), JSONValue("claude-code"));
    EXPECT_EQ(events[2].properties.at("error_code"), JSONValue("no_take"));

    ASSERT_EQ(f.activity.size(), 4u);
    EXPECT_EQ(f.activity[2].kind, ToolActivity::Kind::started);
    EXPECT_EQ(f.activity[3].kind, ToolActivity::Kind::finished);
    EXPECT_EQ(f.activity[3].error, "No take is running.");
}

// An agent's call always reaches the studio with a caller, pid 0 when its process could not be
// read; the user's Stop Take reaches it with none, so it is never refused as another agent's.
TEST(ToolRouter, TheUsersCallHasNoCallerAndAnUnreadAgentIsPidZero) {
    RouterFixture f;
    ToolRouter router = f.make();
    IPCRequest fromAgent = request("tap");
    fromAgent.helperPid = 4242;
    router.handle(fromAgent);
    router.handle(request("tap"));
    router.handle(request("end_take"), ToolRouter::Sender::user);
    EXPECT_EQ(f.studio->calls, (std::vector<std::string>{"tap@4242", "tap@0", "end_take"}));
    ASSERT_EQ(f.studio->noted.size(), 3u);
    EXPECT_FALSE(f.studio->noted[2]) << "the user's stop is no agent's activity";
    EXPECT_EQ(f.activity.back().tool, "end_take") << "the monitor still sees the user's call";
}

// A failed call's hint can quote on-screen text: the app's log must not keep it in the clear.
TEST(DiagnosticsLog, MasksSensitiveTextBeforeKeepingOrWriting) {
    std::vector<std::string> written;
    const test::ManualClock epoch{SystemTime{}};
    DiagnosticsLog log(
        DiagnosticsLog::maskSensitive, [&](const std::string& line) { written.push_back(line); }, epoch);
    log.log("tool tap failed in 3 ms: element_not_found: No element labelled jane.doe@example.com here");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], "tool tap failed in 3 ms: element_not_found: No element labelled [redacted] here");
    EXPECT_EQ(log.recent()[0], "1970-01-01T00:00:00.000Z " + written[0]);
    for (int i = 0; i < 310; ++i)
        log.log("line");
    EXPECT_EQ(log.recent().size(), DiagnosticsLog::capacity);
}

// Catches log lines and hints that grow with outside text: requests with a 4 MiB tool name grew
// the app by about 8 MB each (the last 300 lines kept, each holding the name twice).
TEST(DiagnosticsLog, KeepsABoundedExcerptOfOutsideText) {
    const std::string hugeName(4 * 1024 * 1024, 'n');
    RouterFixture f;
    ToolRouter router = f.make();
    router.handle(request(hugeName));
    const auto lines = f.log.recent();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].size(), DiagnosticsLog::maxLineBytes + 64);
    // The line ends with the length of the whole text it was cut from, the name included.
    const std::size_t cut = lines[0].rfind("… (");
    ASSERT_NE(cut, std::string::npos) << lines[0].substr(1900);
    EXPECT_TRUE(lines[0].ends_with(" bytes)")) << lines[0].substr(1900);
    EXPECT_GT(std::stoull(lines[0].substr(cut + std::string("… (").size())), hugeName.size());

    const ToolError unavailable = notAvailableError(hugeName);
    EXPECT_LT(unavailable.hint.size(), 400u);
    EXPECT_TRUE(unavailable.hint.ends_with(" bytes) is not available in this build of Clipmoor."))
        << unavailable.hint;

    std::vector<std::string> written;
    const test::ManualClock epoch{SystemTime{}};
    DiagnosticsLog log(
        DiagnosticsLog::maskSensitive, [&](const std::string& line) { written.push_back(line); }, epoch);
    log.log("é" + std::string(DiagnosticsLog::maxLineBytes, 'x'));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with("éxxx"));
    EXPECT_LE(written[0].size(), DiagnosticsLog::maxLineBytes + 32);
}

// Catches a line cut before it is masked: a secret that straddles the cut loses the part the masker
// needs to recognise it and is kept as a fragment; a message over the masked prefix must still end
// with its full length.
TEST(DiagnosticsLog, MasksBeforeCutting) {
    std::vector<std::string> written;
    const test::ManualClock epoch{SystemTime{}};
    DiagnosticsLog log(
        DiagnosticsLog::maskSensitive, [&](const std::string& line) { written.push_back(line); }, epoch);
    const std::string secret = "ghp_0123456789abcdefghijKLMNOPQRST";
    for (const std::size_t before :
         {DiagnosticsLog::maxLineBytes - 10, DiagnosticsLog::maskedPrefixBytes + 10}) {
        SCOPED_TRACE(before);
        written.clear();
        log.log(std::string(before, ' ') + secret + " tail");
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].find("ghp_"), std::string::npos) << written[0].substr(1900);
        EXPECT_TRUE(written[0].ends_with("(" + std::to_string(before + secret.size() + 5) + " bytes)"))
            << written[0].substr(1900);
    }
}

// "project_created" reads the real library: catches a lister that keys projects by another name
// than their folder, counts an old project as new, or throws out of the router on a missing library.
TEST(ToolTelemetry, NewProjectFromTheLibraryOnDisk) {
    test::TempFolder folder;
    const auto root = folder.path() / "Clipmoor";
    const SystemTime now = std::chrono::system_clock::now();
    ProjectLibrary library(root);
    library.openProject("Fresh App", FlowTarget{}, now);
    library.openProject("Old App", FlowTarget{}, now - std::chrono::hours(1));

    ToolTelemetry telemetry(
        root, [](const std::string&) { return true; }, ToolTelemetry::libraryProjects);
    EXPECT_TRUE(telemetry.isNewProject("fresh-app", now - std::chrono::seconds(1)));
    EXPECT_FALSE(telemetry.isNewProject("old-app", now - std::chrono::seconds(1)));
    EXPECT_FALSE(telemetry.isNewProject("other", now - std::chrono::seconds(1)));

    ToolTelemetry missing(
        folder.path() / "nothing", [](const std::string&) { return true; }, ToolTelemetry::libraryProjects);
    EXPECT_FALSE(missing.isNewProject("fresh-app", now));
}
