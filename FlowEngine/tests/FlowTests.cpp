/*
 * Runs the tools that save and replay flows against takes written straight to disk, then checks
 * both the answers and the files they leave. A stored take is an events.json log beside a
 * flow.yaml; save_flow turns the pair into a named flow in the project's folder, while retake and
 * replay_flow run steps again on a fake app and record a new take. Tests that replay must first
 * queue a driver with the provider, because the next preparation consumes what is queued. Refusals
 * are compared by code and often by exact hint, so rewording a message breaks tests here.
 */
#include <gtest/gtest.h>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/Project.h"
#include "TakeFixture.h"

namespace clipmoor::testing {
namespace {

// The label picks the element to tap and the caption is what viewers read; they are separate, so a
// tap can target "Add" and carry no caption at all.
FlowStep tapStep(const std::string& label, std::optional<std::string> caption) {
    FlowStep step(FlowStep::Action::tap, std::nullopt, caption);
    step.label = label;
    return step;
}

// A mark has a caption but no label, so it touches nothing in the app, yet it still counts
// wherever captions are counted.
FlowStep markStep(const std::string& caption) {
    return FlowStep(FlowStep::Action::mark, std::nullopt, caption);
}

class FlowTest : public TakeTest {
  protected:
    // A take of the project "Demo" with its log and flow, as end_take leaves them.
    void storeTake(const std::string& takeId, std::vector<FlowStep> steps, bool clean = true,
                   std::vector<std::pair<std::string, std::string>> screens = {}) {
        // Opening the project comes first because the log below records the target it was opened
        // with.
        ProjectLibrary library(settings.libraryRoot);
        FlowTarget target;
        library.openProject("Demo", target, clock.now());
        TakeLog log(takeId, "demo", "Adding items", "2025-01-31T09:15:00Z", "raw.mov", 0, target);
        // The log gets as many steps as the longer of the two lists, so a log can hold more steps
        // than its flow: five flow steps with six screens give six log entries. Steps past the end
        // of `screens` keep a default digest and title.
        for (std::size_t i = 0; i < std::max(steps.size(), screens.size()); ++i) {
            TakeStep step;
            step.index = static_cast<std::int64_t>(i);
            step.ok = true;
            if (i < screens.size()) {
                step.screenDigest = screens[i].first;
                step.screenTitle = screens[i].second;
            }
            log.steps.push_back(step);
        }
        log.clean = clean;
        DocumentCoding::writeJSON(log, takeFolder(takeId) / "events.json");
        Flow flow;
        flow.title = "Adding items";
        flow.sourceTake = takeId;
        // The move is left until here because the loop above still needs the size of `steps`.
        flow.steps = std::move(steps);
        DocumentCoding::writeFlow(flow, takeFolder(takeId) / "flow.yaml");
    }

    // Calls save_flow with `caption_translations` always present; by default it is an empty
    // object, which saves the flow without translations. A test that needs the key left out, or a
    // refusal, builds its own arguments.
    JSONValue save(const std::string& takeId, const std::string& name, std::string_view translations = "{}") {
        JSONValue arguments = JSONValue::object({{"take_id", JSONValue(takeId)}, {"name", JSONValue(name)}});
        arguments.asObject()->emplace("caption_translations", args(translations));
        return call("save_flow", arguments);
    }

    // A driver of the counting app for the given device, handed out by the next preparation.
    std::shared_ptr<FakeDriver> queueApp(std::optional<std::string> device = std::nullopt) {
        // The driver is shared with the provider, so a test can keep the returned pointer and
        // count the calls made on it after the replay.
        auto app = std::make_shared<FakeDriver>(clock);
        countingApp(*app);
        app->filmed.device = std::move(device);
        provider->upcoming.emplace_back(app);
        return app;
    }
};

// Four steps but three captions: the third step has none, so "Finish" is step 4 and caption 3.
// Translation lists follow the caption numbers, which is why each list below has three entries.
TEST_F(FlowTest, SaveFlowNamesTheFileBySlugAndNumbersCaptionsForTranslations) {
    storeTake("take-1",
              {tapStep("Add", "Add an item"), markStep("Look here"), tapStep("Add", std::nullopt),
               tapStep("Done", "Finish")},
              false);
    JSONValue saved =
        save("take-1", "Add Items!", R"({"de": ["Neu", "  ", "Fertig"], "ja": ["追加", "", ""]})");
    const std::filesystem::path path = settings.libraryRoot / "demo/flows/add-items.yaml";
    EXPECT_EQ(text(saved, "path"), path.string());
    EXPECT_EQ(text(saved, "flow"), "add-items");
    EXPECT_EQ(text(saved, "project"), "demo");
    EXPECT_EQ(saved.get("steps")->numberValue(), 4);
    EXPECT_EQ(saved.get("flow_steps")->numberValue(), 4);
    // The brackets name the locales with a usable text for that caption. German is blank for the
    // second and Japanese is empty for the second and third, so "Look here" shows none and
    // "Finish" only de.
    EXPECT_EQ(saved.get("captions")->jsonString(),
              R"(["1. Add an item [de, ja]","2. Look here","3. Finish [de]"])");
    EXPECT_EQ(
        text(saved, "captions_note"),
        "`captions` is in caption_translations order and includes 1 mark caption(s), so its numbers can "
        "differ from end_take's step numbers.");
    EXPECT_EQ(text(saved, "warning"), "This take was not clean; the flow replays its steps as recorded.");
    const Flow flow = DocumentCoding::readFlow(path);
    EXPECT_EQ(flow.name, "add-items");
    // A lookup for de_DE falls back to the plain de entry, as only "de" was saved.
    EXPECT_EQ(flow.steps[0].captionFor("de_DE"), "Neu");
    EXPECT_EQ(flow.steps[1].captionFor("de"), "Look here") << "a blank entry keeps the default";
    EXPECT_EQ(flow.steps[3].captionFor("de"), "Fertig");

    // Saving again under the same name replaces the file.
    saved = save("take-1", "add items");
    // "add items" and "Add Items!" give the same slug, so both saves land on one path. The second
    // passes no translations, and the missing German entry shows that the file is replaced, not
    // merged with the old one.
    EXPECT_EQ(text(saved, "path"), path.string());
    EXPECT_FALSE(DocumentCoding::readFlow(path).steps[0].localizedCaption->translations.contains("de"));
}

// Catches a take log over the document cap parsed before anything else, or reported as a missing
// take: retake and save_flow name the file at once.
TEST_F(FlowTest, ATakeLogOverTheCapIsRefusedNamingTheFile) {
    storeTake("take-1", {tapStep("Add", "Add")});
    const std::filesystem::path log = takeFolder("take-1") / "events.json";
    // Growing the file gives it the size without writing the content: 100 × 1024 × 1024 is the
    // 104857600 bytes expected in the hint.
    std::filesystem::resize_file(log, 100 * 1024 * 1024);
    for (const auto& [tool, arguments] : {std::pair{"retake", R"({"take_id": "take-1"})"},
                                          std::pair{"save_flow", R"({"take_id": "take-1", "name": "x"})"}}) {
        const ToolError error = failure(tool, args(arguments));
        EXPECT_EQ(error.code, "document_too_large") << tool;
        // `rfind` with position 0 can match only at the start, so this is a prefix test; the rest
        // of the hint is left open.
        EXPECT_EQ(error.hint.rfind(log.string() + " is 104857600 bytes", 0), 0u) << error.hint;
    }
}

TEST_F(FlowTest, SaveFlowRefusalsWriteNothing) {
    storeTake("take-1", {tapStep("Add", "Add"), tapStep("Add", "More"), tapStep("Done", "Done")});
    // An empty `hint` means that only the code is checked for that case.
    struct Case {
        JSONValue arguments;
        std::string code;
        std::string hint;
    } cases[] = {
        {args(R"({"take_id": "take-1"})"), "bad_request", "`take_id` and `name` are required."},
        {args(R"({"take_id": "take-1", "name": ""})"), "bad_request", "`take_id` and `name` are required."},
        {args(R"({"take_id": "take-9", "name": "x"})"), "not_found",
         "No take take-9 in the library (" + settings.libraryRoot.string() + ")."},
        // A take id is one folder name: never looked up as a path.
        {args(R"({"take_id": "../../demo/takes/take-1", "name": "x"})"), "bad_request", ""},
        {args(R"({"take_id": "", "name": "x"})"), "bad_request", ""},
        // ja is wrong too, but de comes first.
        {args(
             R"({"take_id": "take-1", "name": "x", "caption_translations": {"ja": ["a", "b"], "de": ["a", "b", "c", "d"]}})"),
         "bad_request",
         "caption_translations.de has 4 captions; the flow has 3 captioned steps: Add | More | Done"},
        // "default" is the caption's own text in the file.
        {args(R"({"take_id": "take-1", "name": "x", "caption_translations": {"default": ["a", "b", "c"]}})"),
         "bad_request", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.jsonString());
        const ToolError error = failure("save_flow", c.arguments);
        EXPECT_EQ(error.code, c.code);
        if (!c.hint.empty()) {
            EXPECT_EQ(error.hint, c.hint);
        }
    }
    // Checked once after all the refusals: even the flows folder must not exist, so a refused call
    // may not create it before its arguments have passed. A successful save for this project
    // earlier in the test would make the check meaningless.
    EXPECT_FALSE(std::filesystem::exists(settings.libraryRoot / "demo/flows"));

    // A mark alone makes one captioned step, and an empty list is a count of 0 rather than a
    // missing translation, so it is refused too.
    storeTake("take-2", {markStep("Only a mark")});
    EXPECT_EQ(failure("save_flow",
                      args(R"({"take_id": "take-2", "name": "x", "caption_translations": {"de": []}})"))
                  .hint,
              "caption_translations.de has 0 captions; the flow has 1 captioned steps: Only a mark");
    // With no captioned steps the hint ends in the colon and a space, since there are no captions
    // to list.
    storeTake("take-3", {});
    EXPECT_EQ(failure("save_flow",
                      args(R"({"take_id": "take-3", "name": "x", "caption_translations": {"de": ["a"]}})"))
                  .hint,
              "caption_translations.de has 1 captions; the flow has 0 captioned steps: ");
}

TEST_F(FlowTest, ABatchShootsEveryDeviceAndLocaleInOrderAndGoesOnPastAFailedPreparation) {
    storeTake("take-1", {tapStep("Add", "Add an item"), tapStep("Add", "Add another")});
    save("take-1", "items", R"({"de": ["Neu", "Noch eins"]})");
    auto first = queueApp("A");
    // The queue is used in order: device A gets the driver, and the first preparation for B throws
    // this error. The batch must record it in that take's entry and carry on.
    provider->upcoming.emplace_back(ToolError("build_failed", "The build failed."));
    const JSONValue batch = call(
        "replay_flow", args(R"({"name": "items", "locales": ["en_US", "de_DE"], "devices": ["A", "B"]})"));
    EXPECT_EQ(batch.get("ok")->boolValue(), false);
    EXPECT_EQ(text(batch, "replay_of"), "items");
    const JSONValue::Array& takes = *batch.get("takes")->asArray();
    ASSERT_EQ(takes.size(), 4u);
    std::vector<std::string> order;
    for (const JSONValue& entry : takes)
        order.push_back(text(entry, "device") + "/" + text(entry, "locale"));
    // Devices form the outer loop and locales the inner one, which lets one prepared app serve all
    // locales of a device before the next device is asked for.
    EXPECT_EQ(order, (std::vector<std::string>{"A/en_US", "A/de_DE", "B/en_US", "B/de_DE"}));
    EXPECT_EQ(text(*takes[2].get("error"), "code"), "build_failed");
    EXPECT_EQ(takes[3].get("clean")->boolValue(), false);
    EXPECT_EQ(text(batch, "clean_takes"), "0/4") << "replays of two steps are too short to be clean";
    // Both locales ran on one prepared app, relaunched fresh for each take; B was asked for twice.
    EXPECT_EQ(provider->iosPreparations.size(), 3u);
    EXPECT_EQ(first->count("relaunch fresh"), 3u);  // the preparation's own, then one per take

    // The German take shows the German captions and says what it replays.
    const std::string germanTake = text(takes[1], "take_id");
    const TakeLog log = DocumentCoding::readTakeLog(takeFolder(germanTake) / "events.json",
                                                    DocumentCoding::eventsMigrations());
    // A replay of a saved flow names the flow here, whereas a retake names the take it repeats.
    EXPECT_EQ(log.replayOf, "items");
    ASSERT_EQ(log.steps.size(), 2u);
    EXPECT_EQ(log.steps[0].caption, "Neu");
    EXPECT_EQ(text(takes[1], "replay_of"), "items");
}

TEST_F(FlowTest, AFailingStepEndsTheReplayTakeWhichIsStillStoredAndCompared) {
    std::vector<FlowStep> steps{tapStep("Add", "One"), tapStep("Add", "Two"), tapStep("Missing", "Three"),
                                tapStep("Add", "Four"), tapStep("Add", "Five")};
    // No element is expected under the label "Missing", so this step runs into its own limit of
    // 500 ms and ends the replay.
    steps[2].timeoutMs = 500;
    // Six screens for five steps make the stored log six steps long, and that is the 6 in the
    // "2/6" results below.
    storeTake(
        "take-1", steps, true,
        {{"s1", "Items"}, {"s2", "Items"}, {"x", "Items"}, {"x", "Other"}, {"x", "Other"}, {"x", "Other"}});
    queueApp();
    const JSONValue result = call("retake", args(R"({"take_id": "take-1"})"));
    EXPECT_EQ(result.get("clean")->boolValue(), false);
    EXPECT_EQ(text(*result.get("error"), "code"), "timeout");
    // Messages count steps from 1, so the failing `steps[2]` is reported as step 3, while
    // `steps_run` counts just the two that finished.
    EXPECT_TRUE(text(*result.get("error"), "message").starts_with("Step 3 (tap) failed: "))
        << result.jsonString();
    EXPECT_EQ(result.get("steps_run")->numberValue(), 2);
    EXPECT_EQ(text(result, "replay_of"), "take-1");
    const JSONValue& match = *result.get("match");
    EXPECT_EQ(text(match, "compared_with"), "take-1");
    // The comparison is measured against the whole source log, so steps the replay never reached
    // lower the score instead of being left out.
    EXPECT_EQ(text(match, "steps"), "2/6");
    EXPECT_EQ(text(match, "same_screen_title_or_structure"), "2/6");
    // The failure must still end the take: the studio holds none afterwards, and the log with its
    // two finished steps can be read back from the new take's folder.
    EXPECT_FALSE(StudioTestAccess::hasTake(*studio));
    const TakeLog log = DocumentCoding::readTakeLog(takeFolder(text(result, "take_id")) / "events.json",
                                                    DocumentCoding::eventsMigrations());
    EXPECT_EQ(log.replayOf, "take-1");
    EXPECT_EQ(log.steps.size(), 2u);
}

TEST_F(FlowTest, ReplayFindsFlowsByPathOrNameAndRefusesWhileATakeRecords) {
    storeTake("take-1", {tapStep("Add", "Add an item")});
    Flow handMade;
    handMade.steps = {tapStep("Add", std::nullopt)};  // a replay records a take: captions are required
    // The flow is given neither a name nor a source take. The answer therefore names it after the
    // file, "Hand Made", and has an empty `match`.
    DocumentCoding::writeFlow(handMade, root / "home/Hand Made.yaml");
    queueApp();
    // A relative path is looked up in the home folder of the test, and `path` wins when both keys
    // are given.
    const JSONValue byPath = call("replay_flow", args(R"({"path": "Hand Made.yaml", "name": "ignored"})"));
    EXPECT_EQ(text(byPath, "replay_of"), "Hand Made");
    EXPECT_EQ(text(*byPath.get("error"), "code"), "caption_required");
    EXPECT_EQ(byPath.get("match")->jsonString(), "{}") << "no source take to compare with";
    EXPECT_FALSE(byPath.get("locale")) << "a single replay has no batch keys";

    EXPECT_EQ(failure("replay_flow", args(R"({"path": "nowhere.yaml"})")).hint,
              "No flow file at " + (root / "home/nowhere.yaml").string() + ".");
    EXPECT_EQ(failure("replay_flow").hint, "`name` (or `path`) is required.");
    EXPECT_EQ(failure("replay_flow", args(R"({"name": "nothing"})")).hint,
              "No flow named nothing. Save one with save_flow.");
    EXPECT_EQ(failure("retake").hint, "`take_id` is required.");
    EXPECT_EQ(failure("retake", args(R"({"take_id": "../take-1"})")).code, "bad_request");
    EXPECT_EQ(failure("retake", args(R"({"take_id": "take-9"})")).hint, "No take take-9 in the library.");
    // A filmed take whose flow is gone is damaged, and the answer names the file.
    const std::filesystem::path flowFile = takeFolder("take-1") / "flow.yaml";
    std::filesystem::remove(flowFile);
    // Both calls run while the list is built, before the loop body, and both need the flow file:
    // neither may treat the take as missing or its flow as empty.
    for (const ToolError& gone : {failure("retake", args(R"({"take_id": "take-1"})")),
                                  failure("save_flow", args(R"({"take_id": "take-1", "name": "again"})"))}) {
        EXPECT_EQ(gone.code, "document_damaged");
        EXPECT_EQ(gone.hint, flowFile.string() + " is damaged: the file is missing.");
    }

    // The recorder has to be lined up before start_take, which then leaves a take running for the
    // two refusals below.
    nextRecorder();
    call("start_take", args(R"({"title": "T"})"));
    EXPECT_EQ(failure("replay_flow", args(R"({"path": "Hand Made.yaml"})")).hint,
              "End the running take first.");
    // A single replay fails as a whole while a take records, but a batch still answers, with the
    // refusal repeated in the entry of each locale.
    const JSONValue batch =
        call("replay_flow", args(R"({"path": "Hand Made.yaml", "locales": ["de", "fr"]})"));
    for (const JSONValue& entry : *batch.get("takes")->asArray())
        EXPECT_EQ(text(*entry.get("error"), "code"), "take_running");
}

}  // namespace
}  // namespace clipmoor::testing
