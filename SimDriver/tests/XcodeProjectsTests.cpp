// Finding, checking and building Xcode projects, against real folders and the fake xcodebuild.

#include <gtest/gtest.h>

#include <fstream>

#include "BundleFixtures.h"
#include "FakeTools.h"
#include "SimDriver/XcodeProjects.h"

namespace clipmoor {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;
using testing::RecordingRunner;
using testing::TemporaryFolder;

// Parent folders are made first because std::ofstream does not create them: opening would fail
// without an exception and no marker file would appear. The content is a single "x"; the tests
// rely on the file being there.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Runs the work and hands back a copy of the ToolError it throws, so a test can check code, hint
// and fix after the stack has unwound. An exception of another type is not caught here and fails
// the test by itself.
ToolError errorOfXcodeProjects(const std::function<void()>& work) {
    try {
        work();
    } catch (const ToolError& error) {
        return error;
    }
    // ADD_FAILURE records the failure and goes on, whereas FAIL returns without a value and would
    // not compile in a function that returns one. The default ToolError below lets the caller's
    // remaining checks run.
    ADD_FAILURE() << "expected a ToolError";
    return ToolError();
}

TEST(XcodeSearch, FindsProjectsDepthFirstSkippingWhatItMustNot) {
    TemporaryFolder root("simdriver-search");
    for (const char* folder :
         {"App/App.xcodeproj/project.xcworkspace", "App/App.xcworkspace", "Pods/Foo.xcodeproj",
          "a/b/c/d/X.xcodeproj", "a/b/c/d/e/Y.xcodeproj", "build/B.xcodeproj", "Build/C.xcodeproj",
          ".hidden/H.xcodeproj", "node_modules/N.xcodeproj", "Carthage/K.xcodeproj"})
        fs::create_directories(root / folder);
    // The depth of 4 counts folders below the root: X.xcodeproj lies in a/b/c/d, four levels down,
    // and is found, while Y.xcodeproj lies one level deeper in e and is not. The home folder
    // passed here is unrelated to the root, so the protected-folder rule plays no part.
    auto found = XcodeProjects::search(root.path(), 4, "/home/nobody");
    std::vector<std::string> paths;
    for (const auto& f : found)
        paths.push_back(fs::relative(f.path, root.path()).string() + " " + f.kind);
    // The order is part of the check: names sort by character code, so "App" and "Build" come
    // before "a". The project.xcworkspace inside App.xcodeproj is absent because a found bundle is
    // not searched further, and "build" is skipped while "Build" is not, so skipped names are
    // matched with their case.
    EXPECT_EQ(paths, (std::vector<std::string>{"App/App.xcodeproj project", "App/App.xcworkspace workspace",
                                               "Build/C.xcodeproj project", "a/b/c/d/X.xcodeproj project"}));
    // A root that does not exist yields an empty result instead of an exception.
    EXPECT_TRUE(XcodeProjects::search(root / "missing", 4, "/home/nobody").empty());
}

TEST(XcodeSearch, LeavesTheProtectedHomeFoldersOut) {
    TemporaryFolder home("simdriver-home");
    for (const char* folder : {"Documents/D.xcodeproj", "Desktop/E.xcodeproj", "Code/F.xcodeproj"})
        fs::create_directories(home / folder);
    // Here the root is also the home folder, which brings the protected names into force:
    // Documents and Desktop are passed over and only Code is entered.
    auto found = XcodeProjects::search(home.path(), 4, home.path());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, (home / "Code/F.xcodeproj").string());
    // A link to a protected folder does not lead the search into it.
    fs::create_directory_symlink(home / "Documents", home / "Code/docs-link");
    // Following the link would reach D.xcodeproj through Code/docs-link and raise the count to
    // two.
    EXPECT_EQ(XcodeProjects::search(home.path(), 4, home.path()).size(), 1u);
    auto skipped = XcodeProjects::unsearchedFolders(home.path(), home.path());
    std::vector<std::string> names;
    for (const auto& path : skipped)
        names.push_back(path.filename().string());
    // The skipped folders must come back in the same order as the protected names, since whole
    // vectors are compared.
    EXPECT_EQ(names, XcodeProjects::protectedFolderNames());
    // The home folder is not below /opt, so a search there leaves nothing out and has nothing to
    // report.
    EXPECT_TRUE(XcodeProjects::unsearchedFolders("/opt", home.path()).empty());
    // Searching inside a protected folder itself searches it.
    EXPECT_EQ(XcodeProjects::search(home / "Documents", 4, home.path()).size(), 1u);
}

TEST(XcodeSchemes, ReadsTheListingFromItsFirstBrace) {
    using V = std::vector<std::string>;
    // Text before the first brace is dropped, so a warning line ahead of the JSON does no harm.
    // The number 3 among the names is passed over without losing "A" or "B".
    EXPECT_EQ(XcodeProjects::parseSchemes("warning: stale\n{\"project\": {\"schemes\": [\"A\", 3, \"B\"]}}"),
              (V{"A", "B"}));
    EXPECT_EQ(XcodeProjects::parseSchemes(R"({"workspace": {"schemes": ["W"]}})"), (V{"W"}));
    // The presence of "project" settles which section is read. Its "schemes" is a string and not
    // an array, so the result is empty, and the valid workspace section is not used as a fallback.
    EXPECT_EQ(
        XcodeProjects::parseSchemes(R"({"project": {"schemes": "A"}, "workspace": {"schemes": ["W"]}})"),
        V{});
    // Output with no brace and output with broken JSON both give an empty list. The parser's
    // result therefore cannot tell "no schemes" from "unreadable", which fits resolve, where an
    // empty list turns the scheme check off.
    EXPECT_EQ(XcodeProjects::parseSchemes("no json"), V{});
    EXPECT_EQ(XcodeProjects::parseSchemes("{broken"), V{});
}

TEST(XcodeSchemes, RunsXcodebuildList) {
    FakeTools fake(JSONValue::parse(R"({"projects": {
        "/p/App.xcodeproj": {"schemes": ["App", "AppTests"], "warnings": "2026-01-01 xcodebuild warning: no destination\n"},
        "/p/App.xcworkspace": {"schemes": ["App", "Pods-App"]}}})"));
    auto runner = std::make_shared<RecordingRunner>();
    XcodeProjects xcode(fake.context(runner));
    EXPECT_EQ(xcode.schemes("/p/App.xcodeproj"), (std::vector<std::string>{"App", "AppTests"}));
    EXPECT_EQ(xcode.schemes("/p/App.xcworkspace"), (std::vector<std::string>{"App", "Pods-App"}));
    // The flag follows the path's extension: .xcodeproj is passed with -project and .xcworkspace
    // with -workspace. Each call to schemes runs one command.
    EXPECT_EQ(fake.commands("xcodebuild"),
              (std::vector<std::string>{"-list -json -project /p/App.xcodeproj",
                                        "-list -json -workspace /p/App.xcworkspace"}));
    EXPECT_EQ(runner->calls()[0].timeout, 120);
    // The scenario does not know this project, so the listing command fails. That surfaces as an
    // error and is not turned into an empty list.
    EXPECT_EQ(errorOfXcodeProjects([&] { xcode.schemes("/p/Other.xcodeproj"); }).code, "command_failed");
}

TEST(XcodeResolve, ReportsTheFirstProblem) {
    TemporaryFolder root("simdriver-resolve");
    const std::string project = (root / "My App/App.xcodeproj").string();
    fs::create_directories(project);
    // An empty optional from resolve means that no problem was found. The checks below build up
    // one folder step by step, so their order matters: each new file changes what the next call
    // reports.
    EXPECT_EQ(XcodeProjects::resolve(project, "App", std::vector<std::string>{"App"}), std::nullopt);
    // Neither an absent list nor an empty one says which schemes exist, so any scheme name is let
    // through in both cases.
    EXPECT_EQ(XcodeProjects::resolve(project, "Anything", std::nullopt), std::nullopt);
    EXPECT_EQ(XcodeProjects::resolve(project, "Anything", std::vector<std::string>{}), std::nullopt);

    auto missing = XcodeProjects::resolve((root / "Nope.xcodeproj").string(), "App", std::nullopt);
    EXPECT_EQ(missing->code, "project_not_found");
    EXPECT_EQ(missing->hint, "No project or workspace at " + (root / "Nope.xcodeproj").string() + ".");

    // Scheme names are compared with their case: "app" is not "App" and is refused, although "App"
    // then leads the suggestions. Widget shows that a name with little likeness can still be
    // offered.
    auto scheme =
        XcodeProjects::resolve(project, "app", std::vector<std::string>{"App", "AppTests", "Widget"});
    EXPECT_EQ(scheme->code, "scheme_not_found");
    EXPECT_EQ(
        scheme->hint,
        "App.xcodeproj has no scheme named \"app\". Did you mean \"App\" or \"AppTests\" or \"Widget\"?");
    EXPECT_EQ(scheme->details,
              JSONValue::parse(
                  R"({"schemes": ["App", "AppTests", "Widget"], "closest": ["App", "AppTests", "Widget"]})"));
    // The first fix step carries only the argument to change, filled with the closest name; the
    // second points to editing the project instead.
    EXPECT_EQ((*scheme->fix)[0].arguments, JSONValue::parse(R"({"scheme": "App"})"));
    EXPECT_EQ((*scheme->fix)[1].action, FixStep::Action::editProject);

    // CocoaPods without `pod install`: the folder enters the command as one quoted word.
    touch(root / "My App/Podfile");
    auto pods = XcodeProjects::resolve(project, "App", std::nullopt);
    EXPECT_EQ(pods->code, "pods_missing");
    EXPECT_EQ(pods->hint,
              "The project uses CocoaPods but `pod install` has not run (no Pods/Manifest.lock).");
    const std::string folder = (root / "My App").string();
    const std::string workspace = (root / "My App/App.xcworkspace").string();
    // The workspace path is derived from the project's own name, App.xcodeproj giving
    // App.xcworkspace in the same folder. It is reported although that workspace is not created
    // until later in this test.
    EXPECT_EQ(pods->details, JSONValue::object({{"podfile", folder + "/Podfile"}, {"workspace", workspace}}));
    EXPECT_EQ((*pods->fix)[0].command, "cd '" + folder + "' && pod install");
    // The second step switches the project argument to the workspace, which is what has to be
    // built once the pods are installed.
    EXPECT_EQ((*pods->fix)[1].arguments, JSONValue::object({{"project", workspace}}));

    // Without Pods/Manifest.lock the workspace itself gets the same answer.
    TemporaryFolder other("simdriver-pods");
    touch(other / "Podfile");
    fs::create_directories(other / "W.xcworkspace");
    EXPECT_EQ(XcodeProjects::resolve((other / "W.xcworkspace").string(), "W", std::nullopt)->code,
              "pods_missing");

    // Installed pods: build the workspace, not the project.
    touch(root / "My App/Pods/Manifest.lock");
    EXPECT_EQ(XcodeProjects::resolve(project, "App", std::nullopt),
              std::nullopt);  // no workspace beside it yet
    // Creating the workspace is the only change since the call above that found no problem, so its
    // presence beside the project is what triggers the advice that follows.
    fs::create_directories(workspace);
    auto useWorkspace = XcodeProjects::resolve(project, "App", std::nullopt);
    EXPECT_EQ(useWorkspace->hint,
              "This project uses CocoaPods: build its workspace, not the .xcodeproj (the pods are "
              "only linked through App.xcworkspace).");
    // The fix repeats the requested scheme along with the workspace, so its arguments can be used
    // for a new call as they are.
    EXPECT_EQ((*useWorkspace->fix)[0].arguments,
              JSONValue::object({{"project", workspace}, {"scheme", "App"}}));
    EXPECT_EQ(XcodeProjects::resolve(workspace, "App", std::nullopt), std::nullopt);

    // The Cartfile adds a second dependency check on a folder whose pods are already in order. It
    // applies to the workspace path as well, as it looks at the folder around it.
    touch(root / "My App/Cartfile");
    auto carthage = XcodeProjects::resolve(workspace, "App", std::nullopt);
    EXPECT_EQ(carthage->code, "carthage_missing");
    EXPECT_EQ((*carthage->fix)[0].command,
              "cd '" + folder + "' && carthage bootstrap --platform iOS --use-xcframeworks");
    // An empty Carthage/Build folder is enough to satisfy the check; its contents are not
    // examined.
    fs::create_directories(root / "My App/Carthage/Build");
    EXPECT_EQ(XcodeProjects::resolve(workspace, "App", std::nullopt), std::nullopt);

    // A folder name with quotes and substitutions stays inert in the offered command.
    const std::string hostile = (root / "a'$(touch x)\"b").string();
    touch(fs::path(hostile) / "Cartfile");
    fs::create_directories(fs::path(hostile) / "X.xcodeproj");
    auto quoted = XcodeProjects::resolve(hostile + "/X.xcodeproj", "X", std::nullopt);
    // Inside single quotes a shell expands nothing, so only the single quote needs treatment: it
    // becomes '\'', which closes the word, adds a literal quote and opens it again. The folder
    // a'$(touch x)"b thus ends up as a'\''$(touch x)"b between the outer quotes.
    EXPECT_EQ((*quoted->fix)[0].command,
              "cd '" + (root / "a").string() +
                  "'\\''$(touch x)\"b' && carthage bootstrap --platform iOS --use-xcframeworks");
}

TEST(XcodeBuild, TheEighteenArgumentsAndTheAppPath) {
    XcodeProjects::BuildRequest request{"/p/App.xcworkspace", "App", "Release", "/d/Derived"};
    auto arguments = XcodeProjects::buildArguments(request);
    // The count is asserted before indexing. Ten entries are flags with their values, ending with
    // the derived data path at index 9; two skip flags and six build settings make eighteen. The
    // destination is one entry despite the space in it.
    ASSERT_EQ(arguments.size(), 18u);
    EXPECT_EQ(arguments[0], "-workspace");
    EXPECT_EQ(arguments[9], "/d/Derived");
    request.path = "/p/App.xcodeproj";
    EXPECT_EQ(XcodeProjects::buildArguments(request)[0], "-project");

    // The array is found behind a leading warning line. The "appex" target is skipped because the
    // extension must be exactly "app", and the path joins TARGET_BUILD_DIR and FULL_PRODUCT_NAME:
    // /b and A.app give /b/A.app.
    EXPECT_EQ(XcodeProjects::appPath(R"(warning: stale settings
[{"target": "Ext", "buildSettings": {"WRAPPER_EXTENSION": "appex", "TARGET_BUILD_DIR": "/b", "FULL_PRODUCT_NAME": "E.appex"}},
 {"target": "App", "buildSettings": {"WRAPPER_EXTENSION": "app", "TARGET_BUILD_DIR": "/b", "FULL_PRODUCT_NAME": "A.app"}}])"),
              "/b/A.app");
    // The first app target decides. It has no FULL_PRODUCT_NAME, so there is no path, and the
    // complete C.app entry after it is not tried.
    EXPECT_EQ(
        XcodeProjects::appPath(R"([{"buildSettings": {"WRAPPER_EXTENSION": "app", "TARGET_BUILD_DIR": "/b"}},
        {"buildSettings": {"WRAPPER_EXTENSION": "app", "TARGET_BUILD_DIR": "/c", "FULL_PRODUCT_NAME": "C.app"}}])"),
        std::nullopt);
    // A setting with a number as its value does not make the parser throw; the missing folder and
    // product name simply leave no path.
    EXPECT_EQ(XcodeProjects::appPath(R"([{"buildSettings": {"WRAPPER_EXTENSION": "app", "N": 1}}])"),
              std::nullopt);
    EXPECT_EQ(XcodeProjects::appPath("no settings"), std::nullopt);
}

// Builds the scenario for one fake build. The test bundle is listed before the app, so taking the
// first target would pick the wrong product, and the settings begin with a note line that has to
// be skipped. With withApp false the build can exit with 0 and still leave no app behind.
JSONValue buildScenario(int exitStatus, const std::string& stderrText, bool withApp = true) {
    JSONValue scenario = JSONValue::parse(R"({
      "projects": {"/p/App.xcodeproj": {"schemes": ["App", "AppKit"]}},
      "settings_prefix": "note: Using new build system\n",
      "settings": [
        {"action": "build", "target": "AppTests", "buildSettings": {"WRAPPER_EXTENSION": "xctest",
          "TARGET_BUILD_DIR": "$DERIVED/Build/Products/Release-iphonesimulator", "FULL_PRODUCT_NAME": "AppTests.xctest"}},
        {"action": "build", "target": "App", "buildSettings": {"WRAPPER_EXTENSION": "app",
          "TARGET_BUILD_DIR": "$DERIVED/Build/Products/Release-iphonesimulator", "FULL_PRODUCT_NAME": "Demo.app"}}]})");
    JSONValue build =
        JSONValue::object({{"exit", exitStatus}, {"stderr", stderrText}, {"stdout", "** BUILD **\n"}});
    if (withApp)
        build = build.setting("app", JSONValue::object({{"CFBundleIdentifier", "com.example.demo"},
                                                        {"CFBundleName", "Demo"},
                                                        {"MinimumOSVersion", "17.0"}}));
    return scenario.setting("build", build);
}

TEST(XcodeBuild, BuildsNicedThenReadsTheSettings) {
    FakeTools fake(buildScenario(0, ""));
    auto runner = std::make_shared<RecordingRunner>();
    XcodeProjects xcode(fake.context(runner));
    const fs::path derived = fake / "Derived";
    AppBundleInfo app = xcode.build({"/p/App.xcodeproj", "App", "Release", derived});
    const std::string productPath = (derived / "Build/Products/Release-iphonesimulator/Demo.app").string();
    // The file name Demo.app comes from the build settings and not from the scheme, which is
    // called App. The other fields match the values given to the fake app in buildScenario.
    EXPECT_EQ(app, (AppBundleInfo{productPath, "com.example.demo", "Demo", "17.0"}));

    // Both commands share these arguments, because the settings describe the product just built
    // only if scheme, configuration, destination and derived data path are the same.
    const std::string args =
        "-project /p/App.xcodeproj -scheme App -configuration Release -destination "
        "generic/platform=iOS Simulator -derivedDataPath " +
        derived.string() +
        " -skipMacroValidation -skipPackagePluginValidation CODE_SIGN_STYLE=Manual "
        "CODE_SIGN_IDENTITY=- DEVELOPMENT_TEAM= PROVISIONING_PROFILE_SPECIFIER= "
        "ONLY_ACTIVE_ARCH=YES ARCHS=arm64";
    EXPECT_EQ(fake.commands("xcodebuild"),
              (std::vector<std::string>{args + " -quiet build", args + " -showBuildSettings -json"}));
    auto log = fake.log();
    // The settings command runs at the test's own niceness, which serves as the base for the
    // build's. Niceness stops at 19: from a base of 0 the build shows 10, from a base of 12 it
    // shows 19 and not 22.
    const double baseNice = log[1].get("nice")->numberValue().value();
    EXPECT_EQ(log[0].get("nice")->numberValue(),
              std::min(baseNice + 10, 19.0));  // the build ran under nice -n 10
    auto calls = runner->calls();
    ASSERT_EQ(calls.size(), 2u);
    // The runner starts nice, and xcodebuild is only its third argument, after "-n" and the value.
    // The fake's log above shows xcodebuild's own arguments without that wrapper.
    EXPECT_EQ(calls[0].executable, "/usr/bin/nice");
    EXPECT_EQ(calls[0].arguments[0], "-n");
    EXPECT_EQ(calls[0].arguments[2], (fake.bin() / "xcodebuild").string());
    EXPECT_EQ(calls[0].timeout, 3600);
    EXPECT_EQ(calls[1].timeout, 300);
}

TEST(XcodeBuild, FailuresAreExplained) {
    {
        // The build's exit status alone would not tell what went wrong; the code comes from the
        // text on stderr. The scheme listing runs afterwards, as the last logged command shows, to
        // supply names for the hint.
        FakeTools fake(
            buildScenario(65, "xcodebuild: error: The project does not contain a scheme named \"Ap\".\n"));
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context()).build({"/p/App.xcodeproj", "Ap", "Release", fake / "D"});
        });
        EXPECT_EQ(error.code, "scheme_not_found") << error.hint;
        EXPECT_EQ(fake.commands("xcodebuild").back(), "-list -json -project /p/App.xcodeproj");
    }
    {
        // The scheme listing fails too: the failure is still classified, with no names to offer.
        FakeTools fake(buildScenario(65, "error: No space left on device\n"));
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context()).build({"/p/Gone.xcodeproj", "App", "Release", fake / "D"});
        });
        EXPECT_EQ(error.code, "disk_full") << error.hint;
    }
    {
        FakeTools fake(buildScenario(65, "/src/A.swift:3:1: error: cannot find 'x' in scope\n"));
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context()).build({"/p/App.xcodeproj", "App", "Release", fake / "D"});
        });
        // Only the general code is ruled out, so a compiler error must be recognised as something
        // more specific without this test fixing which code that is.
        EXPECT_NE(error.code, "command_failed") << error.hint;
    }
    {
        // The build itself succeeds here, and only the settings are replaced: with a framework as
        // the sole product there is no app path, which is an error of its own and not a failed
        // build.
        FakeTools fake(testing::with(buildScenario(0, ""), "settings", JSONValue::parse(R"([
            {"buildSettings": {"WRAPPER_EXTENSION": "framework", "TARGET_BUILD_DIR": "/b", "FULL_PRODUCT_NAME": "K.framework"}}])")));
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context()).build({"/p/App.xcodeproj", "AppKit", "Release", fake / "D"});
        });
        EXPECT_EQ(error.code, "no_app_target");
        EXPECT_EQ(error.hint,
                  "Scheme AppKit built, but it produces no iOS app (a framework, test or macOS scheme?).");
    }
    {
        FakeTools fake(buildScenario(0, "", false));
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context()).build({"/p/App.xcodeproj", "App", "Release", fake / "D"});
        });
        // The settings name Demo.app but the fake build did not write it, so the error comes from
        // looking for the bundle at that path.
        EXPECT_EQ(error.code, "not_found");
    }
    {
        auto scenario = testing::with(buildScenario(0, ""), "faults", JSONValue::parse(R"([
            {"match": ["xcodebuild", "-project"], "hang": true}])"));
        FakeTools fake(scenario);
        auto runner = std::make_shared<RecordingRunner>(1, 1.5);
        ToolError error = errorOfXcodeProjects([&] {
            XcodeProjects(fake.context(runner)).build({"/p/App.xcodeproj", "App", "Release", fake / "D"});
        });
        // A timeout keeps its own code. Unlike the failed builds above, it is not followed by a
        // scheme listing.
        EXPECT_EQ(error.code, "timeout");
        EXPECT_EQ(runner->calls().size(), 1u);  // a build that times out lists nothing
    }
}

TEST(XcodeBuild, AMissingXcodebuildIsACommandFailure) {
    // This uses the real ShellRunner with a tool folder that does not exist, so the process cannot
    // start. Callers see the same code as for a command that ran and failed.
    XcodeProjects xcode(SimContext{std::make_shared<ShellRunner>(), SimTools::in("/nonexistent-toolchain"),
                                   std::make_shared<testing::ManualClock>()});
    EXPECT_EQ(errorOfXcodeProjects([&] { xcode.schemes("/p/App.xcodeproj"); }).code, "command_failed");
}

}  // namespace
}  // namespace clipmoor
