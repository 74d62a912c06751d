/*
 * Turns the output of a failed xcodebuild run into one ToolError with a code, a hint and
 * structured details. error() lower-cases the log once, collects the compiler errors, then tests
 * for known causes in a fixed order where the first match wins; plain compile errors come near the
 * end and a general failure closes the list. compilerErrors() and missingScheme() read the log in
 * its original case, because the paths, messages and names they return are shown to people.
 * Nothing is kept between calls.
 */
#include "DemoCore/BuildLog.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <unordered_set>

#include "DemoCore/DiagnosticText.h"
#include "DemoCore/ErrorCatalog.h"
#include "DemoCore/UnicodeText.h"

namespace clipmoor::XcodebuildLog {
namespace {

// Three limits on the same error list: up to 10 go into the details, 3 into the cause and 5 into
// the hint of a compile error. The error count in the details is not limited.
constexpr std::size_t listedErrors = 10;
constexpr std::size_t causeErrors = 3;
constexpr std::size_t hintErrors = 5;
// Counted in code points, not bytes, so the tail can take up to 6000 bytes of UTF-8.
constexpr std::size_t tailCharacters = 1500;
constexpr std::size_t suggestedSchemes = 5;
constexpr std::size_t schemeMessageWindow = 120;

// Logs run to many megabytes. Lower-casing and the failure recognisers work on pieces that end at a
// line feed: no phrase spans a line feed and letter case never depends on text across one, so the
// result equals that of the whole text while an all-ASCII piece skips the Unicode machinery.
constexpr std::size_t pieceBytes = std::size_t{1} << 20;

// Hands `visit` consecutive pieces that together cover the text, and stops with true at the first
// piece for which it returns true. An empty text is never visited and gives false.
template <class Visit>
bool anyPiece(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start + pieceBytes;
        if (end >= text.size()) {
            end = text.size();
        } else {
            // The search starts at the size limit, so a piece is at least that long and runs on to
            // the end of its line. With the next line feed at offset 1048600, the first piece is
            // 1048601 bytes and the second begins on a fresh line. Without another line feed, the
            // rest is one piece.
            std::size_t lineEnd = text.find('\n', end);
            end = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        }
        if (visit(text.substr(start, end - start))) return true;
        start = end;
    }
    return false;
}

std::string lowercasedLog(std::string_view text) {
    std::string out;
    // Only an estimate, since lower-casing can change the byte length of some characters.
    out.reserve(text.size());
    anyPiece(text, [&](std::string_view piece) {
        out += unicode::lowercased(piece);
        // Never true, so that the walk reaches the end of the log.
        return false;
    });
    return out;
}

// Both recognisers are given the raw log by error(), not its lower-cased copy.
bool isDiskFull(std::string_view output) { return anyPiece(output, DiagnosticText::isDiskFull); }
bool isNetworkFailure(std::string_view output) { return anyPiece(output, DiagnosticText::isNetworkFailure); }

std::string_view trimmed(std::string_view text, std::string_view characters) {
    std::size_t first = text.find_first_not_of(characters);
    // Nothing but trimmed characters: without this return, substr() would throw for a start of
    // npos.
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

// An optional sign followed by decimal digits that fit a signed 64-bit integer; nothing else.
std::optional<std::int64_t> integer(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // A lone sign and an empty text end here, which also makes the front() below valid.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes a minus sign but not a plus sign.
    std::string_view parsed = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    auto [end, status] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one too large and gives no
    // value.
    if (status != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
    return value;
}

// `count` must not exceed the number of parts, as the index is unchecked; parseLine() tests the
// size before each call.
std::string joined(const std::vector<std::string_view>& parts, std::size_t count, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::optional<CompilerError> parseLine(std::string_view rawLine) {
    std::string_view line = trimmed(rawLine, " \t");
    std::size_t marker = line.find("error: ");
    if (marker == std::string_view::npos) return std::nullopt;
    CompilerError error;
    // 7 is the length of "error: ".
    error.message = std::string(trimmed(line.substr(marker + 7), " \t"));
    if (error.message.empty()) return std::nullopt;
    // Drops the colon and blank that separate the location from the marker, so that
    // "/a/B.swift:12:5: " ends in its column number.
    std::string_view location = trimmed(line.substr(0, marker), ": ");
    std::vector<std::string_view> parts;
    // Splits at colons and skips empty pieces. The start goes one past the end after the last
    // piece, which is what ends the loop; an empty location takes one turn and adds nothing.
    for (std::size_t start = 0; start <= location.size();) {
        std::size_t colon = location.find(':', start);
        if (colon == std::string_view::npos) colon = location.size();
        if (colon > start) parts.push_back(location.substr(start, colon - start));
        start = colon + 1;
    }
    auto lastNumber = parts.empty() ? std::nullopt : integer(parts.back());
    // The size test keeps the index from wrapping below zero and leaves at least one part for the
    // file name.
    auto secondNumber = parts.size() >= 3 ? integer(parts[parts.size() - 2]) : std::nullopt;
    if (parts.size() >= 3 && lastNumber && secondNumber) {
        // Joining with colons restores a path that contains one: "/a:b/C.swift:3:9" splits into
        // four parts, and the first two become "/a:b/C.swift" again.
        error.file = joined(parts, parts.size() - 2, ":");
        error.line = secondNumber;
        error.column = lastNumber;
    } else if (parts.size() >= 2 && lastNumber) {
        // A single trailing number is taken as the line, and the column stays absent.
        error.file = joined(parts, parts.size() - 1, ":");
        error.line = lastNumber;
    } else if (!location.empty() && location.front() == '/') {
        // Without numbers, only an absolute path counts as a file. Other prefixes, such as the
        // name of a tool, are dropped.
        error.file = std::string(location);
    }
    return error;
}

// The last `count` characters (code points, so that no character is cut in half).
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t counted = 0; start > 0 && counted < count;) {
        --start;
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the loop can
        // stop only on a first byte. For "aé" and a count of 1 it steps over two bytes and returns
        // "é".
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++counted;
    }
    return text.substr(start);
}

// The first `count` characters (code points).
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t counted = 0; end < text.size(); ++end) {
        // Breaks on the first byte of character `count` + 1, so the last wanted character keeps
        // its continuation bytes: "éa" with a count of 1 ends at byte 2.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && counted++ == count) break;
    }
    return text.substr(0, end);
}

// Compares bytes exactly, so callers pass lower-cased text together with lower-case phrases.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> phrases) {
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return text.find(phrase) != std::string_view::npos; });
}

bool contains(std::string_view text, std::string_view phrase) { return text.find(phrase) != std::string_view::npos; }

JSONValue stringArray(const std::vector<std::string>& values) {
    JSONValue::Array array;
    for (const auto& value : values) array.emplace_back(value);
    return JSONValue(std::move(array));
}

}  // namespace

JSONValue CompilerError::json() const {
    JSONValue::Object object{{"message", JSONValue(message)}};
    // Unknown parts are left out of the object instead of being written as null.
    if (file) object.emplace("file", JSONValue(*file));
    if (line) object.emplace("line", JSONValue(*line));
    if (column) object.emplace("column", JSONValue(*column));
    return JSONValue(std::move(object));
}

std::string CompilerError::text() const {
    if (!file) return message;
    return *file + ":" + std::to_string(line.value_or(0)) + ": " + message;
}

std::vector<CompilerError> compilerErrors(std::string_view output) {
    std::vector<CompilerError> errors;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        auto error = parseLine(line);
        if (!error) continue;
        // The column is not part of the key, so the same message twice on one line counts once.
        // The first occurrence stays and the order of the log is kept.
        std::string key = error->file.value_or("") + ":" + std::to_string(error->line.value_or(0)) + ":" + error->message;
        if (seen.insert(std::move(key)).second) errors.push_back(std::move(*error));
    }
    return errors;
}

std::optional<std::string> missingScheme(std::string_view output) {
    // Tried in turn, each at its first occurrence only. "The scheme" can open unrelated messages,
    // so it needs the extra check below; the other two name a missing scheme by themselves.
    for (std::string_view opening : {"does not contain a scheme named \"", "The scheme \"", "scheme named \""}) {
        std::size_t found = output.find(opening);
        if (found == std::string_view::npos) continue;
        std::size_t nameStart = found + opening.size();
        std::size_t closing = output.find('"', nameStart);
        if (closing == std::string_view::npos) continue;
        std::string name(output.substr(nameStart, closing - nameStart));
        if (opening != "The scheme \"") return name;
        // The window begins at the closing quote: `The scheme "App" is not currently configured`
        // yields App, while the same opening without either phrase moves on to the next one.
        std::string window = unicode::lowercased(firstCharacters(output.substr(closing), schemeMessageWindow));
        if (contains(window, "not currently configured") || contains(window, "does not exist")) return name;
    }
    return std::nullopt;
}

ToolError error(std::string_view output, std::string_view scheme, const std::vector<std::string>& schemes) {
    const std::string lower = lowercasedLog(output);
    const std::vector<CompilerError> errors = compilerErrors(output);

    // Present in every result, whatever the code. The tail keeps the original letter case.
    JSONValue::Object details{{"scheme", JSONValue(scheme)},
                              {"log_tail", JSONValue(lastCharacters(output, tailCharacters))}};
    std::optional<std::string> cause;
    if (!errors.empty()) {
        JSONValue::Array listed;
        for (std::size_t i = 0; i < errors.size() && i < listedErrors; ++i) listed.push_back(errors[i].json());
        details.emplace("errors", JSONValue(std::move(listed)));
        details.emplace("error_count", JSONValue(errors.size()));
        std::string text;
        for (std::size_t i = 0; i < errors.size() && i < causeErrors; ++i) {
            if (i > 0) text += "\n";
            text += errors[i].text();
        }
        cause = std::move(text);
    }

    // Copies `details` at the moment of the call, so a branch must add its own entries before it
    // returns through here. The cause carries the first compiler errors whichever code is chosen,
    // and is absent when there were none.
    auto coded = [&](std::string code, std::string hint) {
        ToolError result(std::move(code), std::move(hint), JSONValue(details));
        result.cause = cause;
        return result;
    };

    // The order from here on decides the answer when a log matches several causes. Problems of the
    // Xcode installation come first, as no change to the project would cure them.
    if (containsAny(lower, {"requires xcode, but active developer directory", "is a command line tools instance"})) {
        return coded("xcode_select_clt",
                     "xcodebuild found only the Command Line Tools: Xcode is not the selected developer directory.");
    }
    if (containsAny(lower, {"agreed to the xcode license", "xcode license agreement", "license agreements"})) {
        return coded("xcode_license", "The Xcode license has not been accepted on this Mac.");
    }
    if (containsAny(lower, {"runfirstlaunch", "first launch"}) ||
        (contains(lower, "idesimulatorfoundation") && contains(lower, "failed to load"))) {
        return coded("xcode_first_launch", "Xcode's first-launch components are not installed.");
    }
    // Tested before the compiler errors, since a full disk can make the tools report errors of
    // their own.
    if (isDiskFull(output)) return coded("disk_full", "The build ran out of disk space.");
    if (auto missing = missingScheme(output)) {
        std::vector<std::string> suggestions = ErrorCatalog::closest(*missing, schemes, suggestedSchemes);
        std::string hint = "The project has no scheme named \"" + *missing + "\".";
        if (!suggestions.empty()) {
            hint += " Did you mean ";
            for (std::size_t i = 0; i < suggestions.size(); ++i) {
                if (i > 0) hint += " or ";
                hint += "\"" + suggestions[i] + "\"";
            }
            hint += "?";
        }
        // Both lists go in before coded() takes its copy: all schemes, and the near matches quoted
        // in the hint.
        details.emplace("schemes", stringArray(schemes));
        details.emplace("closest", stringArray(suggestions));
        return coded("scheme_not_found", std::move(hint));
    }
    // The second test wants three separate phrases anywhere in the log, not necessarily on one
    // line.
    if (contains(lower, "unable to find a destination matching") ||
        (contains(lower, "ios") && contains(lower, "is not installed") && contains(lower, "platform"))) {
        return coded("runtime_missing", "No iOS Simulator platform/runtime that this build can use is installed.");
    }
    if (containsAny(lower, {"podfile.lock: no such file", "the sandbox is not in sync with the podfile",
                            "run 'pod install'", "pods.xcconfig"}) ||
        (contains(lower, "pods-") && contains(lower, "no such file"))) {
        return coded("pods_missing",
                     "CocoaPods dependencies are not installed or out of date (run `pod install` and build the "
                     ".xcworkspace).");
    }
    if (contains(lower, "carthage/build") && containsAny(lower, {"no such file", "not found"})) {
        return coded("carthage_missing", "Carthage frameworks are not built (Carthage/Build is missing).");
    }
    // A network failure alone does not decide: the log must also mention "package" or "git". The
    // result is reused below to add the network remark to the hint.
    bool network = isNetworkFailure(output);
    if (containsAny(lower, {"could not resolve package dependencies", "failed to resolve dependencies",
                            "package resolution failed", "missing package product",
                            "xcodebuild: error: could not resolve package"}) ||
        (network && containsAny(lower, {"package", "git"}))) {
        return coded("packages_unresolved",
                      std::string("Swift package dependencies could not be resolved") +
                          (network ? " (network error: is the Mac online, and can git reach the package hosts?)."
                                   : "."));
    }
    if (containsAny(lower, {"compiled with a newer version of the compiler", "module compiled with swift",
                            "is using swift tools version", "is not a valid swift language version",
                            "unsupported swift version", "requires a minimum swift tools version"})) {
        return coded("swift_version_mismatch",
                     "The project or a dependency needs a different Swift/Xcode version than the installed one.");
    }
    // A log with both a signing phrase and compiler errors ends here; the errors remain in the
    // details and the cause.
    if (containsAny(lower, {"requires a provisioning profile", "no signing certificate", "code signing is required",
                            "no profiles for", "signing for \"", "provisioning profile", "codesign failed",
                            "code signature"})) {
        return coded("signing_failed", "Code signing failed for the simulator build.");
    }
    // Reached only when no more specific cause matched. One error reads "App does not compile: 1
    // error, first:", followed by its text.
    if (!errors.empty()) {
        std::string hint = std::string(scheme) + " does not compile: " + std::to_string(errors.size()) + " error" +
                           (errors.size() == 1 ? "" : "s") + ", first:\n";
        for (std::size_t i = 0; i < errors.size() && i < hintErrors; ++i) {
            if (i > 0) hint += "\n";
            hint += errors[i].text();
        }
        return coded("compile_error", std::move(hint));
    }
    return coded("build_failed",
                 "xcodebuild failed for scheme " + std::string(scheme) + " (no compiler error found; see details.log_tail).");
}

}  // namespace clipmoor::XcodebuildLog
