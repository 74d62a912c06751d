// Whether Xcode can build and run iOS apps here: the selected developer directory, xcodebuild
// (version and licence) and the first-launch components, each failure with the exact repair.

#include <filesystem>

#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/doctor/IOSTools.h"
#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "doctor/CheckText.h"

namespace clipmoor {
namespace {

// Looked for anywhere in the path, since the Command Line Tools live in a directory of this name.
const std::string commandLineTools = "CommandLineTools";

// Gathered once in xcodeChecks and handed to the error builders, so that their messages and
// details describe the same findings.
struct XcodeState {
    // What xcode-select -p printed, trimmed; empty when the command gave no usable answer.
    std::optional<std::string> developerDir;
    std::vector<std::string> installed;
    // The developer directory that the user is told to select: the one in the first installed
    // Xcode, or the standard location if none was found.
    std::string expected;
    JSONValue details;
};

DoctorCheck xcodeFailure(ToolError error) {
    return DoctorCheck::failing("xcode", "Xcode", std::move(error), false);
}

// An empty path is rejected first. symlink_status does not follow a final link, so a link counts
// as present even if its target is gone; running xcodebuild then settles the matter.
bool xcodePathExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// DEVELOPER_DIR names the unusable folder: the fix is in the MCP server's environment, not xcode-select.
ToolError environmentOverrideError(const XcodeState& state) {
    // Needs a developerDir and at least one installed Xcode, because both are dereferenced here.
    // xcodeChecks handles the cases without them before it calls this.
    const std::string& p = *state.developerDir;
    // The caller has already found the directory unusable, so if it is not the Command Line Tools
    // it must be missing.
    std::string reason =
        checktext::contains(p, commandLineTools) ? "points at the Command Line Tools." : "does not exist.";
    ToolError::Advice advice;
    advice.details = state.details;
    advice.retryable = true;
    advice.needsUser = false;
    advice.fix = std::vector<FixStep>{
        FixStep::editProject(
            "Remove DEVELOPER_DIR from the Clipmoor MCP server's environment (its `env` in the "
            "MCP config) or your shell profile, or set it to " +
            state.expected + "."),
        FixStep::askUser("Ask the user to restart the Clipmoor MCP server (and quit Clipmoor) so the change "
                         "applies."),
        FixStep::toolCall("Then run doctor again.", std::string(tools::name(ToolId::doctor))),
    };
    return ToolError("xcode_select_clt",
                     "DEVELOPER_DIR=" + p + " is set for Clipmoor and " + reason + " Xcode is installed at " +
                         state.installed.front() + ".",
                     std::move(advice));
}

// xcode-select points at the Command Line Tools or at a removed Xcode.
ToolError selectionError(const XcodeState& state) {
    // Has the same precondition as environmentOverrideError: a developerDir and an installed Xcode
    // must be present.
    const std::string& p = *state.developerDir;
    // The folder comes from disk: quoted, so that no name can change what the user's shell runs.
    // No NUL byte can reach it (folders with one are never listed), so quoting always succeeds.
    std::string command = "sudo xcode-select --switch " + *ShellQuote::quoted(state.expected);
    std::string selected =
        checktext::contains(p, commandLineTools)
            ? "the Command Line Tools (" + p + ")"
            : p + ", which does not exist (DEVELOPER_DIR or xcode-select points at a removed "
                  "Xcode)";
    ToolError::Advice advice;
    advice.details = state.details;
    // sudo asks for a password, so the command is left to the user. The message and the shell step
    // carry the same command text.
    advice.needsUser = true;
    advice.tellUser =
        "Your Mac's developer tools point at the wrong place. Please run this in Terminal and enter "
        "your password: " +
        command;
    advice.fix = std::vector<FixStep>{
        FixStep::shell("Select Xcode (asks for the user's password; the user runs it in Terminal).", command,
                       true),
        FixStep::info("If DEVELOPER_DIR is set in the environment, unset it or point it at " +
                      state.expected + "."),
        FixStep::toolCall("Then run doctor again.", std::string(tools::name(ToolId::doctor))),
    };
    return ToolError("xcode_select_clt",
                     "Xcode is installed (" + state.installed.front() +
                         ") but the selected developer directory is " + selected + ".",
                     std::move(advice));
}

}  // namespace

bool EnvironmentChecks::iosFilmable() const {
    // Only checks that xcrun is there and can be executed. It starts no process, so a true result
    // does not promise that the full checks pass.
    return !firstMissingTool({tools.xcrun});
}

// Goes from cheap to costly: the xcrun file, the selected directory, xcodebuild itself, then the
// first-launch components. Each failure up to a working xcodebuild returns one row at once, since
// what follows would fail for the same reason; the first-launch result is added to the rows that
// passed.
std::vector<DoctorCheck> EnvironmentChecks::xcodeChecks() const {
    if (std::optional<std::string> missing = firstMissingTool({tools.xcrun}))
        return {xcodeFailure(noXcodeError(*missing))};
    XcodeState state;
    state.installed = installedXcodes();
    // If xcode-select fails or does not answer, developerDir stays empty. That alone is not an
    // error, as the condition further down shows.
    if (auto result = runCommand(tools.xcodeSelect, {"-p"}, timeouts.xcodeSelect);
        result && result->succeeded()) {
        state.developerDir = std::string(ascii::trimmed(result->stdoutText()));
    }
    state.expected = state.installed.empty() ? "/Applications/Xcode.app/Contents/Developer"
                                             : state.installed.front() + "/Contents/Developer";
    // The paths are copied into the JSON, because state.installed is still needed for the choices
    // and messages below.
    JSONValue::Array installedJSON(state.installed.begin(), state.installed.end());
    state.details = JSONValue::object({{"developer_dir", JSONValue(state.developerDir)},
                                       {"installed", JSONValue(std::move(installedJSON))}});

    const std::optional<std::string>& p = state.developerDir;
    bool usable = p && !checktext::contains(*p, commandLineTools) && xcodePathExists(*p);
    // Two situations go on to xcodebuild: a usable directory, or no known directory while an Xcode
    // is installed. In the others the cause is already clear from the paths, and this block
    // returns from each of its branches.
    if (!usable && !(!p && !state.installed.empty())) {
        // With no directory, this block is entered only if no Xcode was found either, so nothing
        // is installed at all.
        if (!p)
            return {xcodeFailure(ToolError("xcode_missing", "Xcode is not installed.", state.details))};
        // A directory is selected but unusable, and there is no Xcode to switch to. Past this
        // point installed.front() is valid, which both error builders rely on.
        if (state.installed.empty()) {
            std::string found = checktext::contains(*p, commandLineTools)
                                    ? "the Command Line Tools"
                                    : "a missing developer directory " + *p;
            return {xcodeFailure(ToolError(
                "xcode_missing", "Xcode is not installed (only " + found + " found).", state.details))};
        }
        auto variable = processEnvironment.find("DEVELOPER_DIR");
        // DEVELOPER_DIR takes precedence over the xcode-select setting. If it equals the reported
        // directory, switching with xcode-select would change nothing, so the advice must concern
        // the environment.
        if (variable != processEnvironment.end() && variable->second == *p) {
            return {xcodeFailure(environmentOverrideError(state))};
        }
        return {xcodeFailure(selectionError(state))};
    }

    // xcodebuild decides, also when the developer directory could not be read but an Xcode exists.
    std::optional<Shell::Result> version =
        runCommand(tools.xcrun, {"xcodebuild", "-version"}, timeouts.xcodebuild);
    // No result at all is reported as a hang, apart from a run that ended with an error, which has
    // output to explain it.
    if (!version) {
        return {xcodeFailure(ToolError(
            "xcode_broken",
            "xcodebuild -version did not finish within " + checktext::seconds(timeouts.xcodebuild) + ".",
            state.details))};
    }
    if (!version->succeeded()) {
        // The newline keeps the last word of one stream from running into the first word of the
        // other, which could hide or create a match.
        std::string output = version->stdoutText() + "\n" + version->stderr;
        std::string lower = unicode::lowercased(output);
        std::string trimmedOutput(ascii::trimmed(output));
        // Tested before the other messages, because an unaccepted license has its own row and its
        // own repair. The output goes along as the cause.
        if (checktext::contains(lower, "license")) {
            ToolError::Advice advice;
            advice.cause = checktext::prefix(trimmedOutput, 300);
            advice.details = state.details;
            return {DoctorCheck::failing(
                "xcode_license", "Xcode license",
                ToolError("xcode_license", "The Xcode license has not been accepted.", std::move(advice)),
                false)};
        }
        if (checktext::contains(lower, "command line tools instance") ||
            checktext::contains(lower, "requires xcode")) {
            // The repair depends on what is on disk: with an Xcode present it only has to be
            // selected, without one it has to be installed.
            return {xcodeFailure(ToolError(state.installed.empty() ? "xcode_missing" : "xcode_select_clt",
                                           "xcodebuild needs Xcode, but the Command Line Tools are selected.",
                                           state.details))};
        }
        return {xcodeFailure(ToolError("xcode_broken",
                                       "xcodebuild -version failed: " + checktext::suffix(trimmedOutput, 300),
                                       state.details))};
    }

    std::vector<std::string> lines;
    std::string text = version->stdoutText();
    // Splits into lines and drops empty ones. For "a\nb\n" the last pass starts at 4, the text's
    // length, finds nothing to add and moves start to 5, which ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string summary;
    // Keeps at most the first two lines, the version and the build number, joined by a comma.
    // Empty output gives an empty summary.
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i)
        summary += (i > 0 ? ", " : "") + lines[i];

    // The license row needs no command of its own: a run stopped by the license has already
    // returned above. The directory may still be unknown here, and is then shown as "?".
    std::vector<DoctorCheck> rows{
        DoctorCheck{"xcode", "Xcode", DoctorCheck::Status::ok, summary + " at " + p.value_or("?") + ".",
                    std::nullopt},
        DoctorCheck{"xcode_license", "Xcode license", DoctorCheck::Status::ok, "Accepted.", std::nullopt},
    };

    // Shared by the three outcomes below, so the row keeps its id and title whether it passes,
    // fails or is skipped.
    const std::string firstLaunchId = "xcode_first_launch";
    const std::string firstLaunchTitle = "Xcode first launch";
    std::optional<Shell::Result> firstLaunch =
        runCommand(tools.xcrun, {"xcodebuild", "-checkFirstLaunchStatus"}, timeouts.xcodebuild);
    if (!firstLaunch) {
        // A check that gave no answer is not a pass.
        rows.push_back(DoctorCheck{
            firstLaunchId, firstLaunchTitle, DoctorCheck::Status::skip,
            "Could not check: xcodebuild -checkFirstLaunchStatus did not start or did not finish within " +
                checktext::seconds(timeouts.xcodebuild) + ".",
            std::nullopt});
    } else if (!firstLaunch->succeeded()) {
        // Added after the two passing rows instead of replacing them, since Xcode itself was found
        // to work. The exit status is put in the message because the output of this command is not
        // shown.
        rows.push_back(DoctorCheck::failing(firstLaunchId, firstLaunchTitle,
                                            ToolError("xcode_first_launch",
                                                      "Xcode's first-launch components are not installed "
                                                      "(xcodebuild -checkFirstLaunchStatus exited " +
                                                          std::to_string(firstLaunch->status) + ")."),
                                            false));
    } else {
        rows.push_back(DoctorCheck{firstLaunchId, firstLaunchTitle, DoctorCheck::Status::ok,
                                   "Components installed.", std::nullopt});
    }
    return rows;
}

}  // namespace clipmoor
