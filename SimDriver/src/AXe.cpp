/*
 * Finds the AXe command-line tool, reports on its health and runs it against one simulator. The
 * executable is the AXePath override if set, otherwise the helper in the app bundle; binding fixes
 * that path and the device udid for later calls. Snapshots run describe-ui and pass its output to
 * the node reader, with retries. Typing turns text into script lines that are sent as one batch
 * over standard input, while keys and buttons each run a command of their own. Processes go
 * through the context's runner, with a time limit on each.
 */
#include "SimDriver/AXe.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"
#include "DemoCore/tools/ToolNames.h"
#include "Identity/InfoPlist.h"
#include "Text.h"

namespace clipmoor {

namespace fs = std::filesystem;

namespace {

constexpr const char* quarantineAttribute = "user.com.apple.quarantine";

// The regular-file test matters because directories usually carry the execute permission too. stat
// follows symbolic links, so a link to an executable file passes.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An empty AXePath counts as unset, so the bundled helper is used.
std::optional<std::string> override(const UserDefaults& defaults) {
    auto value = defaults.string("AXePath");
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

std::string defaultsDeleteCommand(const std::string& bundleID) {
    return "defaults delete " + ShellQuote::word(bundleID).value_or("''") + " AXePath";
}

std::string quotedPath(const std::string& path) {
    return ShellQuote::quoted(path).value_or("''");
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

// A set override decides alone: if it is not executable the result is empty, even when the bundled
// helper would work. missingError relies on this when it blames the override.
std::optional<std::string> AXe::resolveExecutable(const UserDefaults& defaults, const fs::path& bundle) {
    if (auto path = override(defaults)) {
        if (isExecutableFile(*path))
            return path;
        return std::nullopt;
    }
    const std::string inBundle = (bundle / "Contents/Helpers/axe").string();
    if (isExecutableFile(inBundle))
        return inBundle;
    return std::nullopt;
}

AXe AXe::bind(const std::string& udid, const AXeSource& source, SimContext context) {
    auto path = resolveExecutable(*source.defaults, source.bundle);
    if (!path)
        throw missingError(*source.defaults, source.bundleID);
    return AXe(*path, udid, std::move(context));
}

// Meant for use after resolveExecutable found nothing. It reads the override again to tell a bad
// setting, which the user can remove, from a missing bundled helper, which gets no fix steps.
ToolError AXe::missingError(const UserDefaults& defaults, const std::string& bundleID) {
    if (auto path = override(defaults)) {
        ToolError::Advice advice;
        advice.details = JSONValue::object({{"axe_path", *path}});
        advice.fix = std::vector<FixStep>{
            FixStep::shell("Remove the override; Clipmoor then uses its bundled AXe.",
                           defaultsDeleteCommand(bundleID)),
            FixStep::toolCall("Retry.", std::string(tools::name(ToolId::doctor))),
        };
        advice.retryable = true;
        return ToolError("axe_missing", "The AXePath override (" + *path + ") is not an executable file.",
                         std::move(advice));
    }
    return ToolError(
        "axe_missing",
        "Clipmoor's built-in AXe (Contents/Helpers/axe) is missing from the app: the install is damaged.");
}

bool AXe::isQuarantined(const std::string& path) {
    return ::getxattr(path.c_str(), quarantineAttribute, nullptr, 0) >= 0;
}

// An unreadable Info.plist and an absent CMAXeVersion give the same empty result.
std::optional<std::string> AXe::helperVersion(const fs::path& bundle) {
    auto values = infoplist::readTextValues(bundle);
    if (!values)
        return std::nullopt;
    auto found = values->find("CMAXeVersion");
    if (found == values->end())
        return std::nullopt;
    return found->second;
}

// Judges in order: no executable and no Xcode is a skip, no executable with Xcode is a failure,
// and a successful --version run is ok. A non-zero exit and an exception both fall through to the
// failure reports at the end.
DoctorCheck AXe::healthCheck(const AXeSource& source, const SimContext& context) {
    static const std::string id = "axe";
    static const std::string title = "AXe (iOS automation)";
    auto path = resolveExecutable(*source.defaults, source.bundle);
    // Without Xcode there is no simulator for AXe to drive: a missing helper is no damage then.
    if (!path && xcodeMissing(context.tools))
        return DoctorCheck{id, title, DoctorCheck::Status::skip, std::string(noXcodeText), std::nullopt};
    if (!path)
        return DoctorCheck::failing(id, title, missingError(*source.defaults, source.bundleID), false);
    try {
        Shell::Result result = context.runner->run(*path, {"--version"}, context.options(15));
        if (result.succeeded()) {
            std::string version = std::string(ascii::trimmed(result.stdoutText()));
            if (version.empty())
                version = "AXe";
            return DoctorCheck{id, title, DoctorCheck::Status::ok, version + " at " + *path + ".",
                               std::nullopt};
        }
    } catch (...) {
        // A time-out or a launch failure is judged by the attribute below, like a failing run.
    }
    ToolError::Advice advice;
    advice.details = JSONValue::object({{"axe_path", *path}});
    advice.retryable = true;
    if (isQuarantined(*path)) {
        advice.fix = std::vector<FixStep>{
            FixStep::shell("Remove the flag.", "xattr -d com.apple.quarantine " + quotedPath(*path)),
            FixStep::toolCall("Check again.", std::string(tools::name(ToolId::doctor))),
        };
        return DoctorCheck::failing(
            id, title,
            ToolError("axe_quarantined",
                      *path + " carries the com.apple.quarantine flag and macOS blocks it.",
                      std::move(advice)),
            false);
    }
    advice.fix = std::vector<FixStep>{
        FixStep::shell("Check its signature.", "codesign --verify --verbose " + quotedPath(*path)),
        FixStep::shell("Remove an AXePath override if one is set.", defaultsDeleteCommand(source.bundleID)),
        FixStep::shell("Reinstall Clipmoor.", "brew reinstall --cask quillfeld/tap/clipmoor"),
    };
    return DoctorCheck::failing(
        id, title,
        ToolError("axe_broken", *path + " does not start (code signature, architecture or a damaged copy).",
                  std::move(advice)),
        false);
}

// An attempt also fails when the tool exits well but its output is no readable snapshot; the
// reported error text may then be empty. Exceptions from the runner are not caught, so they end
// the retries. The half-second pause comes only between attempts: three attempts pause twice. With
// zero or fewer attempts nothing runs and the error says "0x".
std::vector<AXNode> AXe::describeUI(int attempts) const {
    std::string lastFailure;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        Shell::Result result =
            context_.runner->run(executable_, {"describe-ui", "--udid", udid_}, context_.options(60));
        if (result.succeeded()) {
            if (auto nodes = AXNode::readSnapshot(result.stdout))
                return std::move(*nodes);
        }
        lastFailure = ascii::trimmed(result.stderr);
        if (attempt < attempts)
            context_.clock->sleep(std::chrono::duration<double>(0.5));
    }
    throw ToolError("driver", "Accessibility snapshot failed " + std::to_string(attempts < 0 ? 0 : attempts) +
                                  "x: " + simtext::lastCharacters(lastFailure, 300));
}

// Works by grapheme, so a letter and its combining accent are typed in one command. "ab" at a pace
// of 0.05 gives type 'a', sleep 0.050, type 'b'. The script is finished before anything runs, so a
// line break anywhere in the text means that nothing is typed.
std::vector<std::string> AXe::typingScript(const std::string& text, double paceSeconds) {
    std::vector<std::string> lines;
    bool first = true;
    const std::string sleep = "sleep " + fixed(paceSeconds, 3);
    for (const std::string& character : unicode::graphemes(text)) {
        // One script line per command: a line break inside a character would end the command early
        // and start another one from the rest of the text.
        if (character.find_first_of("\n\r") != std::string::npos) {
            throw ToolError(
                std::string(codes::badRequest),
                "The text holds a line break, which cannot be typed: press return with a key step instead.");
        }
        if (!first)
            lines.push_back(sleep);
        first = false;
        // A lone apostrophe would close the single quotes, so it is put in double quotes.
        lines.push_back(character == "'" ? std::string("type \"'\"") : "type '" + character + "'");
    }
    return lines;
}

void AXe::type(const std::string& text, double paceSeconds) const {
    const std::vector<std::string> lines = typingScript(text, paceSeconds);
    // n characters give n type lines and n - 1 sleeps, so (2n - 1 + 1) / 2 recovers n; an empty
    // script gives 0.
    const std::size_t characters = (lines.size() + 1) / 2;
    // The limit grows with the text: 10 characters at a pace of 0.05 allow 0.25 * 10 + 30 = 32.5
    // seconds.
    runBatch(lines, (paceSeconds + 0.2) * static_cast<double>(characters) + 30);
}

// No lines means no process is started. Otherwise each line, including the last, ends with a
// newline.
void AXe::runBatch(const std::vector<std::string>& lines, double timeoutSeconds) const {
    if (lines.empty())
        return;
    ShellOptions options = context_.options(timeoutSeconds);
    std::string script;
    for (const std::string& line : lines)
        script += line + "\n";
    options.input = std::move(script);
    context_.runner->runChecked(executable_, {"batch", "--udid", udid_, "--stdin"}, options);
}

// Return and enter are the same key here, and so are backspace and delete. The map's sorted order
// is also the order of the names in the error for an unknown key.
const std::map<std::string, int>& AXe::keyCodes() {
    static const std::map<std::string, int> codes{{"return", 40},    {"enter", 40},  {"escape", 41},
                                                  {"backspace", 42}, {"delete", 42}, {"tab", 43},
                                                  {"space", 44}};
    return codes;
}

void AXe::key(const std::string& name) const {
    auto found = keyCodes().find(name);
    if (found == keyCodes().end()) {
        std::string names;
        for (const auto& [known, code] : keyCodes()) {
            if (!names.empty())
                names += ", ";
            names += known;
        }
        throw ToolError(std::string(codes::badRequest), "Unknown key " + name + ". iOS keys: " + names);
    }
    context_.runner->runChecked(executable_, {"key", std::to_string(found->second), "--udid", udid_},
                                context_.options(120));
}

// Without a duration the press lasts 0.2 seconds, passed as "0.20".
std::vector<std::string> AXe::buttonArguments(const std::string& name, std::optional<double> duration) const {
    return {"button", name, "--duration", fixed(duration.value_or(0.2), 2), "--udid", udid_};
}

void AXe::button(const std::string& name, std::optional<double> duration) const {
    context_.runner->runChecked(executable_, buttonArguments(name, duration), context_.options(120));
}

}  // namespace clipmoor
