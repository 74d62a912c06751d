/*
 * ScriptedEnvironment answers questions about the machine from fields that a test fills in, and
 * keeps the arguments it was given for later checks. TakeTest adds a temporary library folder to
 * StudioTest and builds the studio again, because the base constructor made one without an
 * environment and with other folders. A test then calls prepareApp, nextRecorder and start_take,
 * and reads the resulting documents from takeFolder. countingApp scripts a driver whose screen
 * changes with each tap, so that steps have a visible effect.
 */
#pragma once
// A studio over a real library folder, with an app prepared through the fake provider, and a
// scripted machine for list_targets and the doctor.

#include <gtest/gtest.h>

#include <map>

#include "DemoCore/documents/DocumentCoding.h"
#include "StudioFixture.h"
#include "TestSupport/TemporaryFolder.h"

namespace clipmoor::testing {

class ScriptedEnvironment final : public StudioEnvironment {
  public:
    std::vector<FoundProject> searchProjects(const std::filesystem::path& root,
                                             const std::filesystem::path&) override {
        // The root is only noted; the same projects come back for whichever folder is searched.
        searchedRoots.push_back(root);
        return projects;
    }
    std::optional<std::vector<std::string>> schemes(const std::string& path) override {
        listed.push_back(path);
        auto found = schemeLists.find(path);
        // A path without a script gives no list at all, which differs from a project whose list is
        // empty.
        if (found == schemeLists.end())
            return std::nullopt;
        return found->second;
    }
    std::vector<std::filesystem::path> unsearchedFolders(const std::filesystem::path&,
                                                         const std::filesystem::path&) override {
        return unsearched;
    }
    std::vector<DoctorCheck> environmentChecks(EnvironmentChecks::IOSRows ios,
                                               const std::vector<std::filesystem::path>& disks) override {
        // Holds the latest call only, whereas searchedRoots and listed grow with each call.
        diskPaths = disks;
        std::vector<DoctorCheck> rows{row("macos")};
        // With `none` the rows are macos and disk; otherwise xcode stands between them.
        if (ios != EnvironmentChecks::IOSRows::none)
            rows.push_back(row("xcode"));
        rows.push_back(row("disk"));
        return rows;
    }
    DoctorCheck automationToolCheck() override { return row("axe"); }
    DoctorCheck permissionsCheck() override { return permissions; }
    DoctorCheck displaysCheck() override { return row("displays"); }
    std::optional<ToolError> projectProblem(const std::string& path, const std::optional<std::string>& scheme,
                                            const std::optional<std::vector<std::string>>& schemes) override {
        // The arguments are kept before they are judged, so a test can read them after a refusal
        // too.
        checkedProject = path;
        checkedScheme = scheme;
        checkedAgainst = schemes;
        // A scheme is refused only against a known list: "Demo" against {"App"} gives
        // scheme_not_found, while "Demo" without a list passes.
        if (scheme && schemes && std::find(schemes->begin(), schemes->end(), *scheme) == schemes->end())
            return ToolError("scheme_not_found", "No scheme " + *scheme + ".");
        return std::nullopt;
    }

    static DoctorCheck row(std::string id) {
        return DoctorCheck{id, id, DoctorCheck::Status::ok, "fine", {}};
    }

    std::vector<FoundProject> projects;
    std::map<std::string, std::vector<std::string>> schemeLists;
    std::vector<std::filesystem::path> unsearched;
    // A field, unlike the other rows, so that a test can script a different outcome.
    DoctorCheck permissions = row("permissions");
    std::vector<std::filesystem::path> searchedRoots, diskPaths;
    std::vector<std::string> listed;
    std::string checkedProject;
    std::optional<std::string> checkedScheme;
    std::optional<std::vector<std::string>> checkedAgainst;
};

class TakeTest : public StudioTest {
  protected:
    TakeTest() {
        settings.libraryRoot = root / "library";
        settings.derivedDataRoot = root / "derived";
        // Must come before makeStudio, which hands `environment` to the new studio.
        environment = scripted;
        studio = makeStudio(nullptr, root / "home", settings);
    }

    // prepare_ios on `app` (showing `screen` when given); its answer.
    JSONValue prepareApp(std::optional<ScreenState> screen, std::shared_ptr<FakeDriver> app = nullptr,
                         std::string_view arguments = R"({"project_name": "Demo"})") {
        if (!app)
            app = driver;
        if (screen)
            app->show(std::move(*screen));
        // Queued before the call, so that prepare_ios finds this app waiting.
        provider->upcoming.emplace_back(app);
        return call("prepare_ios", args(arguments));
    }

    // A recorder for the next take that starts at the clock's current time.
    std::shared_ptr<ScriptedRecorder> nextRecorder(const std::shared_ptr<FakeDriver>& app = nullptr) {
        auto recorder = std::make_shared<ScriptedRecorder>();
        // Read now and not at start_take: if the clock moves in between, the take begins that much
        // earlier.
        recorder->startTime = static_cast<std::uint64_t>(clock.monotonic().count());
        (app ? app : driver)->recorders.push_back(recorder);
        return recorder;
    }

    // The default matches prepareApp, whose project name "Demo" has the folder "demo".
    std::filesystem::path takeFolder(const std::string& takeId, const std::string& project = "demo") const {
        return settings.libraryRoot / project / "takes" / takeId;
    }

    static std::string text(const JSONValue& value, std::string_view key) {
        // A missing member and one that is not a string both give an empty string, so a comparison
        // fails without a null pointer being read.
        const JSONValue* member = value.get(key);
        return member && member->stringValue() ? *member->stringValue() : std::string();
    }

    TemporaryFolder root;
    StudioSettings settings = defaultSettings();
    std::shared_ptr<ScriptedEnvironment> scripted = std::make_shared<ScriptedEnvironment>();
};

// A screen whose "Add" button leads to a list that grows by one row per tap.
inline void countingApp(FakeDriver& app) {
    // Both lambdas below hold this pointer, so they see one count, and it lives on after this
    // function returns.
    auto rows = std::make_shared<int>(0);
    auto screen = [rows] {
        std::vector<UIElement> elements{element("Button", "Add", Rect(20, 300, 360, 44)),
                                        element("Button", "Done", Rect(20, 360, 360, 44))};
        for (int i = 0; i < *rows; ++i)
            elements.push_back(
                element("StaticText", "Item " + std::to_string(i + 1), Rect(20, 400 + 40.0 * i, 300, 30)));
        return screenOf(elements, "Items");
    };
    app.show(screen());
    app.onInput = [rows, screen](FakeDriver& d, const std::string& input) {
        // Any tap adds a row, wherever it lands, even on "Done". Other input shows the same rows
        // again.
        if (input.starts_with("tap"))
            ++*rows;
        d.show(screen());
    };
}

}  // namespace clipmoor::testing
