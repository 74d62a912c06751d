/*
 * Runs xcodebuild output, from single lines to whole logs, through the log reader and checks what
 * it makes of them. compilerErrors turns text into a list of errors, missingScheme finds the name
 * of a scheme that xcodebuild did not find, and error sorts a whole log into one ToolError with a
 * code, a hint, a cause and details. A log can match several rules, so many cases pin which one
 * wins. The shared log pieces come first, then tests of the two smaller readers, then those of
 * error, and last a comparison with the recognisers in DiagnosticText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoCore/errors/BuildLog.h"
#include "DemoCore/errors/DiagnosticText.h"

using clipmoor::JSONValue;
using clipmoor::ToolError;
namespace XcodebuildLog = clipmoor::XcodebuildLog;
using XcodebuildLog::CompilerError;

namespace {

// Ordinary output that must not decide anything by itself. It mentions packages, a simulator
// destination and a signing setting, so a rule that looks for such a word alone would misread each
// case that begins with it. The script phase case shows that it still ends as build_failed.
const std::string invocation = R"(Command line invocation:
    /Applications/Xcode.app/Contents/Developer/usr/bin/xcodebuild -project /Users/me/Todo/Todo.xcodeproj -scheme Todo -configuration Release -destination "generic/platform=iOS Simulator" -derivedDataPath /Users/me/Library/Caches/Clipmoor/DerivedData CODE_SIGN_IDENTITY=- build

User defaults from command line:
    IDEPackageSupportUseBuiltinSCM = YES

Prepare packages

ComputeTargetDependencyGraph
note: Building targets in dependency order
note: Target dependency graph (1 target)
    Target 'Todo' in project 'Todo' (no dependencies)

)";

// Names a Swift file and says that the build failed, but holds no error line, so it adds nothing
// to the error count of a log it closes.
const std::string buildFailedFooter = R"(
** BUILD FAILED **


The following build commands failed:
	SwiftCompile normal arm64 Compiling\ ContentView.swift /Users/me/Todo/Todo/ContentView.swift (in target 'Todo' from project 'Todo')
(1 failure)
)";

// Has three error lines and a warning. The error at 14:9 appears twice, so the reader must count 2
// errors. The text is joined when the program starts, and such strings are set up in the order
// they are defined, so the two pieces above must stay above it.
const std::string compilerErrorsLog =
    invocation +
    R"(SwiftCompile normal arm64 Compiling\ ContentView.swift /Users/me/Todo/Todo/ContentView.swift (in target 'Todo' from project 'Todo')
    cd /Users/me/Todo
    builtin-swiftTaskExecution -- /Applications/Xcode.app/Contents/Developer/Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend -frontend -c

/Users/me/Todo/Todo/ContentView.swift:14:9: error: cannot find 'todoStore' in scope
        todoStore.add(item)
        ^~~~~~~~~
/Users/me/Todo/Todo/ContentView.swift:22:30: error: value of type 'Item' has no member 'titel'
            Text(item.titel)
                 ~~~~ ^~~~~
/Users/me/Todo/Todo/ContentView.swift:14:9: error: cannot find 'todoStore' in scope
/Users/me/Todo/Todo/Models/Item.swift:3:8: warning: unused import 'Combine'
)" + buildFailedFooter;

std::string compilerErrorLines(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += "/Users/me/Todo/Todo/View" + std::to_string(i) + ".swift:" + std::to_string(i) +
               ":5: error: problem " + std::to_string(i) + "\n";
    }
    return out;
}

// Only for a value known to be an array of strings: neither the array nor its elements are checked
// before they are dereferenced.
std::vector<std::string> strings(const JSONValue& value) {
    std::vector<std::string> out;
    for (const auto& element : *value.asArray())
        out.push_back(*element.stringValue());
    return out;
}

}  // namespace

// Catches a wrong split of the location into file, line and column, a missing trim, and lines
// that are not errors being read as errors.
TEST(XcodebuildLog, CompilerErrorLines) {
    struct Case {
        std::string line;
        std::vector<CompilerError> expected;
    };
    // The location is read from its right end, so the colon in "C:/x/y.c:1:2" stays in the file
    // name. The number with twenty nines is too large to be read: the 3 after it becomes the line
    // and the rest stays with the file. A bare word such as "xcodebuild" before the marker is not
    // taken as a file. The marker must be in lower case, and a marker with no message after it
    // gives no error.
    const std::vector<Case> cases{
        {"/src/App/View.swift:12:5: error: cannot find x in scope",
         {{"/src/App/View.swift", 12, 5, "cannot find x in scope"}}},
        {"error: Signing for \"Todo\" requires a development team.",
         {{std::nullopt, std::nullopt, std::nullopt, "Signing for \"Todo\" requires a development team."}}},
        {"/src/App/View.swift:12:5: fatal error: boom",
         {{"/src/App/View.swift:12:5: fatal", {}, {}, "boom"}}},
        {"src/App/View.swift:12:5: fatal error: boom", {{std::nullopt, {}, {}, "boom"}}},
        {" \t Main.m:7: error:   expected ';' after expression \t",
         {{"Main.m", 7, {}, "expected ';' after expression"}}},
        {"C:/x/y.c:1:2: error: m", {{"C:/x/y.c", 1, 2, "m"}}},
        {"/a.swift:99999999999999999999:3: error: m", {{"/a.swift:99999999999999999999", 3, {}, "m"}}},
        {"/a.swift:+12:-3: error: m", {{"/a.swift", 12, -3, "m"}}},
        {"xcodebuild: error: Could not resolve package dependencies:",
         {{std::nullopt, {}, {}, "Could not resolve package dependencies:"}}},
        {"/a.swift:1:1: warning: unused variable", {}},
        {"Error: capital letters are not the compiler's", {}},
        {"/a.swift:1:1: error:", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(XcodebuildLog::compilerErrors(c.line), c.expected);
    }
}

// Catches duplicates that are listed twice, distinct errors merged, and broken text and JSON forms.
TEST(XcodebuildLog, CompilerErrorsAreListedOnceWithTheirForms) {
    auto errors = XcodebuildLog::compilerErrors(
        "/a.swift:3:1: error: m\n\n/a.swift:3:9: error: m\n/a.swift:4:1: error: m\nerror: m\nerror: m\n");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].text(), "/a.swift:3: m");
    EXPECT_EQ(errors[0].json().encode(), R"({"column":1,"file":"/a.swift","line":3,"message":"m"})");
    EXPECT_EQ(errors[1].line, 4);
    EXPECT_EQ(errors[2].text(), "m");
    // Absent parts are left out of the JSON, not written as null.
    EXPECT_EQ(errors[2].json().encode(), R"({"message":"m"})");
    CompilerError fileOnly{"/x/Info.plist", std::nullopt, std::nullopt, "bad"};
    EXPECT_EQ(fileOnly.text(), "/x/Info.plist:0: bad");
}

// Catches an opening that is not tried, a second opening accepted without its message, and a
// missing closing quote read as a name.
TEST(XcodebuildLog, MissingScheme) {
    struct Case {
        std::string output;
        std::optional<std::string> expected;
    };
    // The opening "The scheme" proves nothing alone, as the note about a test action shows: a
    // phrase such as "does not exist" has to follow, in any letter case and close by, and 120
    // spaces are too many. When that opening fails, the search goes on, so the fourth case still
    // finds "Other". The openings that speak of a scheme "named" something need no second phrase.
    const std::vector<Case> cases{
        {"xcodebuild: error: The project named \"Todo\" does not contain a scheme named \"Tood\". The "
         "\"-list\" "
         "option can be used to find the names of the schemes in the project.",
         "Tood"},
        {"xcodebuild: error: The scheme \"Todo Release\" is not currently configured for the build action.",
         "Todo Release"},
        {"xcodebuild: error: The scheme \"Widget\" DOES NOT EXIST.", "Widget"},
        {"note: The scheme \"Todo\" has no test action.\nerror: workspace has no scheme named \"Other\".",
         "Other"},
        {"note: The scheme \"Todo\" has no test action.", std::nullopt},
        {"The scheme \"Todo\"" + std::string(120, ' ') + "does not exist", std::nullopt},
        {"does not contain a scheme named \"Unclosed", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(XcodebuildLog::missingScheme(c.output), c.expected);
    }
}

// Catches classification rules applied in the wrong order or matching the wrong logs, on logs shaped
// like real xcodebuild output.
TEST(XcodebuildLog, ClassifiesRealLookingLogs) {
    struct Case {
        std::string name;
        std::string output;
        std::string code;
        std::string hint;
    };
    // Added to the disk full log as well, where it must lose: a full disk is tested before a
    // missing scheme.
    const std::string missingSchemeLine =
        "xcodebuild: error: The project named \"Todo\" does not contain a scheme named \"Tood\". The "
        "\"-list\" "
        "option can be used to find the names of the schemes in the project.\n";
    // Several logs match more than one rule. The pods, Swift version and signing logs also hold
    // lines that read as compiler errors, yet the more specific code must win, so compile_error
    // comes after those rules. build_failed is what remains when nothing matches, even for an
    // empty log. Both package cases share one code, and only the one with a network failure gets
    // the question about being online in its hint.
    const std::vector<Case> cases{
        {"command line tools",
         "xcode-select: error: tool 'xcodebuild' requires Xcode, but active developer directory "
         "'/Library/Developer/CommandLineTools' is a command line tools instance\n",
         "xcode_select_clt",
         "xcodebuild found only the Command Line Tools: Xcode is not the selected developer directory."},
        {"licence",
         "You have not agreed to the Xcode license agreements. You must agree to both license agreements "
         "below in "
         "order to use Xcode.\n",
         "xcode_license", "The Xcode license has not been accepted on this Mac."},
        {"first launch",
         invocation + "xcodebuild: error: A required plugin failed to load. Please ensure system content is "
                      "up-to-date \u2014 try running 'xcodebuild -runFirstLaunch'.\n",
         "xcode_first_launch", "Xcode's first-launch components are not installed."},
        {"simulator framework",
         "2025-01-01 10:00:00.000 xcodebuild[123:456] [MT] DVTPlugInLoading: Failed to load code for plug-in "
         "com.apple.dt.IDESimulatorFoundation\n",
         "xcode_first_launch", "Xcode's first-launch components are not installed."},
        {"disk full",
         invocation +
             "/Users/me/Library/Caches/Clipmoor/DerivedData/Build/Intermediates.noindex/Todo.build/"
             "ContentView.o: error: unable to write file: No space left on device\n" +
             missingSchemeLine,
         "disk_full", "The build ran out of disk space."},
        {"runtime",
         invocation +
             R"(xcodebuild: error: Unable to find a destination matching the provided destination specifier:
		{ generic:1, platform:iOS Simulator }

	Ineligible destinations for the "Todo" scheme:
		{ platform:iOS, id:dvtdevice-DVTiPhonePlaceholder-iphoneos:placeholder, name:Any iOS Device, error:iOS 26.0 is not installed. To use with Xcode, first download and install the platform }
)",
         "runtime_missing", "No iOS Simulator platform/runtime that this build can use is installed."},
        {"pods",
         invocation +
             "error: The sandbox is not in sync with the Podfile.lock. Run 'pod install' or update your "
             "CocoaPods installation.\n" +
             buildFailedFooter,
         "pods_missing",
         "CocoaPods dependencies are not installed or out of date (run `pod install` and build the "
         ".xcworkspace)."},
        {"carthage",
         invocation +
             "ld: warning: directory not found for option '-F/Users/me/Todo/Carthage/Build/iOS'\n"
             "ld: framework not found Alamofire\n" +
             buildFailedFooter,
         "carthage_missing", "Carthage frameworks are not built (Carthage/Build is missing)."},
        {"packages offline", invocation + R"(xcodebuild: error: Could not resolve package dependencies:
  Failed to clone repository https://github.com/Alamofire/Alamofire.git:
    Cloning into bare repository '/Users/me/Library/Caches/org.swift.swiftpm/repositories/Alamofire-1'...
    fatal: unable to access 'https://github.com/Alamofire/Alamofire.git/': Could not resolve host: github.com
)",
         "packages_unresolved",
         "Swift package dependencies could not be resolved (network error: is the Mac online, and can git "
         "reach "
         "the package hosts?)."},
        {"packages product",
         invocation + "error: Missing package product 'Alamofire' (in target 'Todo' from project 'Todo')\n",
         "packages_unresolved", "Swift package dependencies could not be resolved."},
        {"swift version",
         invocation +
             "/Users/me/Todo/Todo/App.swift:2:8: error: module compiled with Swift 6.2 cannot be imported "
             "by the Swift 6.0 compiler: /Users/me/Todo/Vendor/Kit.swiftmodule\n" +
             buildFailedFooter,
         "swift_version_mismatch",
         "The project or a dependency needs a different Swift/Xcode version than the installed one."},
        {"signing",
         invocation +
             "/Users/me/Todo/Todo.xcodeproj: error: Signing for \"Todo\" requires a development team. "
             "Select a development team in the Signing & Capabilities editor. (in target 'Todo' from "
             "project 'Todo')\n" +
             buildFailedFooter,
         "signing_failed", "Code signing failed for the simulator build."},
        {"compiler errors", compilerErrorsLog, "compile_error",
         "Todo does not compile: 2 errors, first:\n/Users/me/Todo/Todo/ContentView.swift:14: cannot find "
         "'todoStore' "
         "in scope\n/Users/me/Todo/Todo/ContentView.swift:22: value of type 'Item' has no member 'titel'"},
        {"script phase",
         invocation + "PhaseScriptExecution Run\\ SwiftLint /Users/me/Todo/build/Script.sh\n" +
             buildFailedFooter,
         "build_failed",
         "xcodebuild failed for scheme Todo (no compiler error found; see details.log_tail)."},
        {"empty", "", "build_failed",
         "xcodebuild failed for scheme Todo (no compiler error found; see details.log_tail)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolError error = XcodebuildLog::error(c.output, "Todo", {"Todo", "TodoTests"});
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.hint, c.hint);
        // Stops the test here if there are no details, as the lines below dereference them.
        ASSERT_TRUE(error.details);
        EXPECT_EQ(error.details->get("scheme")->stringValue(), "Todo");
        // The reader counts characters while substr counts bytes. The two agree only for ASCII, so
        // a new case longer than 1500 bytes with other letters in it would need a different
        // comparison.
        EXPECT_EQ(error.details->get("log_tail")->stringValue(),
                  c.output.size() > 1500 ? c.output.substr(c.output.size() - 1500) : c.output);
        // Recovery advice comes from the catalogue row, not from the reader.
        EXPECT_FALSE(error.fix || error.retryable || error.needsUser || error.tellUser || error.docs);
    }
}

// Catches a suggestion list that is not ranked, not limited or missing from the details.
TEST(XcodebuildLog, MissingSchemeSuggestsProjectSchemes) {
    std::string output =
        invocation +
        "xcodebuild: error: The project named \"Todo\" does not contain a scheme named \"Tood\". "
        "The \"-list\" option can be used to find the names of the schemes in the project.\n";
    std::vector<std::string> schemes{"TodoWidgetExtension", "Todo", "TodoTests", "A", "B", "C"};
    ToolError error = XcodebuildLog::error(output, "Tood", schemes);
    EXPECT_EQ(error.code, "scheme_not_found");
    std::vector<std::string> closest = strings(*error.details->get("closest"));
    ASSERT_EQ(closest.size(), 5u);
    EXPECT_EQ(closest[0], "Todo");
    // Only the first place is fixed. The other four are taken from the details, so the test checks
    // that hint and details agree on the order without pinning how weaker matches are ranked.
    EXPECT_EQ(error.hint, "The project has no scheme named \"Tood\". Did you mean \"" + closest[0] +
                              "\" or \"" + closest[1] + "\" or \"" + closest[2] + "\" or \"" + closest[3] +
                              "\" or \"" + closest[4] + "\"?");
    // The full list keeps all six names in the order they were given.
    EXPECT_EQ(strings(*error.details->get("schemes")), schemes);

    // Without any schemes the hint drops its question, but both lists are still present in the
    // details as empty arrays.
    ToolError none = XcodebuildLog::error(output, "Tood", {});
    EXPECT_EQ(none.hint, "The project has no scheme named \"Tood\".");
    EXPECT_EQ(none.details->get("schemes")->encode(), "[]");
    EXPECT_EQ(none.details->get("closest")->encode(), "[]");
}

// Catches compiler errors lost when an earlier rule wins, and wrong limits in hint, cause and details.
TEST(XcodebuildLog, CompilerErrorLimits) {
    // The last line begins with the error marker as well, so it counts as the fifth error even
    // though it also decides the code. The cause lists only the first three.
    ToolError firstLaunch = XcodebuildLog::error(
        compilerErrorLines(4) + "error: run xcodebuild -runFirstLaunch to install the components\n", "Todo",
        {});
    EXPECT_EQ(firstLaunch.code, "xcode_first_launch");
    EXPECT_EQ(firstLaunch.cause,
              "/Users/me/Todo/Todo/View1.swift:1: problem 1\n/Users/me/Todo/Todo/View2.swift:2: "
              "problem 2\n/Users/me/Todo/Todo/View3.swift:3: problem 3");
    EXPECT_EQ(firstLaunch.details->get("error_count")->encode(), "5");

    // Each place has its own limit: the hint shows 5 errors and the details list 10, while
    // error_count gives the full 12.
    ToolError twelve = XcodebuildLog::error(compilerErrorLines(12), "Todo", {});
    EXPECT_EQ(twelve.code, "compile_error");
    EXPECT_EQ(twelve.hint.substr(0, twelve.hint.find('\n')), "Todo does not compile: 12 errors, first:");
    // Five line breaks mean the heading and five errors, with no break after the last one.
    EXPECT_EQ(std::count(twelve.hint.begin(), twelve.hint.end(), '\n'), 5);
    EXPECT_NE(twelve.hint.find("problem 5"), std::string::npos);
    EXPECT_EQ(twelve.hint.find("problem 6"), std::string::npos);
    EXPECT_EQ(twelve.details->get("errors")->asArray()->size(), 10u);
    EXPECT_EQ(twelve.details->get("error_count")->encode(), "12");

    // A single error takes the singular in the heading, and the cause repeats its text without the
    // heading.
    ToolError one = XcodebuildLog::error(compilerErrorLines(1), "Todo", {});
    EXPECT_EQ(one.hint,
              "Todo does not compile: 1 error, first:\n/Users/me/Todo/Todo/View1.swift:1: problem 1");
    EXPECT_EQ(one.cause, "/Users/me/Todo/Todo/View1.swift:1: problem 1");

    // With no compiler errors the cause is unset and both keys are missing from the details,
    // unlike the scheme lists, which stay as empty arrays.
    ToolError clean = XcodebuildLog::error("** BUILD FAILED **\n", "Todo", {});
    EXPECT_FALSE(clean.cause);
    EXPECT_EQ(clean.details->get("errors"), nullptr);
    EXPECT_EQ(clean.details->get("error_count"), nullptr);
}

// Catches a log tail that cuts a character in half or counts bytes instead of characters, and a
// lower-casing that misses phrases written in capitals around non-ASCII text.
TEST(XcodebuildLog, TailAndLetterCaseOfNonASCIILogs) {
    // The text is 2000 one-byte letters and then 1000 two-byte ones: 3000 characters in 4000
    // bytes. The last 1500 characters are therefore 500 of the first kind and all 1000 of the
    // second, 2500 bytes in all. A tail of 1500 bytes would hold only 750 letters and no x.
    std::string output = std::string(2000, 'x');
    for (int i = 0; i < 1000; ++i)
        output += "\u00e9";
    ToolError error = XcodebuildLog::error(output, "Todo", {});
    std::string tail = *error.details->get("log_tail")->stringValue();
    EXPECT_EQ(tail, std::string(500, 'x') + output.substr(2000));

    // The marker is in capitals here, so the line is no compiler error and the code can come only
    // from the phrase about disk space.
    ToolError full = XcodebuildLog::error(
        "\u25b8 Compiling \u00c9cran.swift\nERROR: NO SPACE LEFT ON DEVICE\n", "Todo", {});
    EXPECT_EQ(full.code, "disk_full");
    ToolError license =
        XcodebuildLog::error("\u00c9 You have not agreed to the XCODE LICENSE AGREEMENT", "Todo", {});
    EXPECT_EQ(license.code, "xcode_license");
}

// Catches the reader's full-disk and network phrases drifting from DiagnosticText's recognisers, and
// a lower-casing that drops a character whose lower case is ASCII (the Kelvin sign in "pac\u212Aage").
TEST(XcodebuildLog, AgreesWithDiagnosticTextRecognisers) {
    // The list does not say which texts count as a full disk or a network failure. The test asks
    // only that both sides give the same answer, so a text that neither side recognises passes
    // too.
    const std::vector<std::string> texts{
        "ld: write failed: No space left on device",
        "error: Not enough disk space to complete the operation",
        "The disk is full.",
        "errno ENOSPC",
        "no space left on the device",
        "fatal: unable to access 'https://github.com/a/b.git/': Could not resolve host: github.com",
        "The Internet connection appears to be offline. (package fetch)",
        "git: Network is unreachable",
        "git clone: Connection timed out",
        "git: Failed to connect to github.com port 443",
        "fatal: unable to access 'HTTPS://example.com/r.git/'",
        "git: unable to access 'ssh://example.com'",
        "Could not resolve package graph",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ToolError error = XcodebuildLog::error(text, "Todo", {});
        EXPECT_EQ(error.code == "disk_full", clipmoor::DiagnosticText::isDiskFull(text));
        // The code alone is not enough, because package failures without a network cause share it;
        // the words in the hint tell them apart.
        bool network =
            error.code == "packages_unresolved" && error.hint.find("network error") != std::string::npos;
        // A full disk is decided first, so a text that both recognisers accept must not be
        // reported as a network failure.
        EXPECT_EQ(network, !clipmoor::DiagnosticText::isDiskFull(text) &&
                               clipmoor::DiagnosticText::isNetworkFailure(text));
    }
    // The escape takes exactly four hex digits, so the letters AGE after it belong to the text. In
    // lower case the Kelvin sign is a plain k, which completes the word "package"; if it were
    // dropped, "pacage" would be left and the word would not be found.
    ToolError kelvin = XcodebuildLog::error("Could not resolve host: example.com (PAC\u212AAGE)", "Todo", {});
    EXPECT_EQ(kelvin.code, "packages_unresolved");
}
