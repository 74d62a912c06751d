/*
 * Sorts the output of a failed xcodebuild run into one coded ToolError. The log is first scanned
 * for a fixed set of phrases, then split into lines to collect the distinct compiler errors.
 * error() tests its rules in a fixed order and returns at the first that holds, so that order
 * decides the code when several would fit. Compiler errors decide the code only when no earlier
 * rule held, but they go into the details and the cause whichever rule wins. The phrase automaton
 * is built on first use and then shared read-only by later calls.
 */
#include "DemoCore/errors/BuildLog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <unordered_set>

#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/json/DecimalInteger.h"
#include "DemoCore/text/TrimmedText.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::XcodebuildLog {
namespace {

// Limit for details.errors; error_count still gives the full number of distinct errors.
constexpr std::size_t listedErrors = 10;
// Limit for the cause text, which accompanies each code and not just compile_error.
constexpr std::size_t causeErrors = 3;
// Limit for the hint of compile_error. With 12 distinct errors, the details list 10, the hint 5
// and the cause 3, while both error_count and the hint say 12.
constexpr std::size_t hintErrors = 5;
constexpr std::size_t tailCharacters = 1500;
constexpr std::size_t suggestedSchemes = 5;
// How far behind the closing quote of a scheme name missingScheme() looks for words that confirm
// the scheme is missing.
constexpr std::size_t schemeMessageWindow = 120;

// Every phrase the classification rules look for, all lower-case ASCII.
enum Phrase : std::size_t {
    requiresXcode,
    commandLineToolsInstance,
    agreedToLicense,
    licenseAgreement,
    licenseAgreements,
    runFirstLaunch,
    firstLaunch,
    simulatorFoundation,
    failedToLoad,
    // The phrases of DiagnosticText's full-disk recogniser.
    noSpaceLeft,
    notEnoughDiskSpace,
    diskIsFull,
    enospc,
    noDestination,
    // This short text also occurs inside longer words such as "scenarios", so the rule that uses
    // it asks for two further phrases as well.
    ios,
    isNotInstalled,
    platform,
    podfileLockMissing,
    sandboxNotInSync,
    runPodInstall,
    podsXcconfig,
    podsDash,
    noSuchFile,
    carthageBuild,
    notFound,
    couldNotResolvePackageDependencies,
    failedToResolveDependencies,
    packageResolutionFailed,
    missingPackageProduct,
    xcodebuildCouldNotResolvePackage,
    // The phrases of DiagnosticText's network recogniser.
    couldNotResolveHost,
    offline,
    networkUnreachable,
    connectionTimedOut,
    failedToConnect,
    unableToAccessHTTP,
    package,
    git,
    newerCompiler,
    moduleCompiledWithSwift,
    usingSwiftToolsVersion,
    invalidSwiftLanguageVersion,
    unsupportedSwiftVersion,
    minimumSwiftToolsVersion,
    requiresProvisioningProfile,
    noSigningCertificate,
    codeSigningRequired,
    noProfilesFor,
    signingFor,
    provisioningProfile,
    codesignFailed,
    codeSignature,
    // Must stay last: it sizes phraseTexts and is checked against the 64 bits of Found.
    phraseCount
};

// An enumerator is both the index of its row here and the number of its bit in Found. A new phrase
// therefore needs an enumerator and a row at the same position. Its text must be lower-case ASCII,
// as scan() compares it with lowered input.
constexpr std::array<std::pair<Phrase, std::string_view>, phraseCount> phraseTexts{{
    {requiresXcode, "requires xcode, but active developer directory"},
    {commandLineToolsInstance, "is a command line tools instance"},
    {agreedToLicense, "agreed to the xcode license"},
    {licenseAgreement, "xcode license agreement"},
    {licenseAgreements, "license agreements"},
    {runFirstLaunch, "runfirstlaunch"},
    {firstLaunch, "first launch"},
    {simulatorFoundation, "idesimulatorfoundation"},
    {failedToLoad, "failed to load"},
    {noSpaceLeft, "no space left on device"},
    {notEnoughDiskSpace, "not enough disk space"},
    {diskIsFull, "disk is full"},
    {enospc, "enospc"},
    {noDestination, "unable to find a destination matching"},
    {ios, "ios"},
    {isNotInstalled, "is not installed"},
    {platform, "platform"},
    {podfileLockMissing, "podfile.lock: no such file"},
    {sandboxNotInSync, "the sandbox is not in sync with the podfile"},
    {runPodInstall, "run 'pod install'"},
    {podsXcconfig, "pods.xcconfig"},
    {podsDash, "pods-"},
    {noSuchFile, "no such file"},
    {carthageBuild, "carthage/build"},
    {notFound, "not found"},
    {couldNotResolvePackageDependencies, "could not resolve package dependencies"},
    {failedToResolveDependencies, "failed to resolve dependencies"},
    {packageResolutionFailed, "package resolution failed"},
    {missingPackageProduct, "missing package product"},
    {xcodebuildCouldNotResolvePackage, "xcodebuild: error: could not resolve package"},
    {couldNotResolveHost, "could not resolve host"},
    {offline, "the internet connection appears to be offline"},
    {networkUnreachable, "network is unreachable"},
    {connectionTimedOut, "connection timed out"},
    {failedToConnect, "failed to connect to"},
    {unableToAccessHTTP, "unable to access 'http"},
    {package, "package"},
    {git, "git"},
    {newerCompiler, "compiled with a newer version of the compiler"},
    {moduleCompiledWithSwift, "module compiled with swift"},
    {usingSwiftToolsVersion, "is using swift tools version"},
    {invalidSwiftLanguageVersion, "is not a valid swift language version"},
    {unsupportedSwiftVersion, "unsupported swift version"},
    {minimumSwiftToolsVersion, "requires a minimum swift tools version"},
    {requiresProvisioningProfile, "requires a provisioning profile"},
    {noSigningCertificate, "no signing certificate"},
    {codeSigningRequired, "code signing is required"},
    {noProfilesFor, "no profiles for"},
    {signingFor, "signing for \""},
    {provisioningProfile, "provisioning profile"},
    {codesignFailed, "codesign failed"},
    {codeSignature, "code signature"},
}};

// Stops the build when a row is out of place. A missing last row is caught too: it would be
// value-initialised to phrase 0, which differs from its index.
static_assert([] {
    for (std::size_t i = 0; i < phraseTexts.size(); ++i) {
        if (phraseTexts[i].first != i)
            return false;
    }
    return true;
}());

// Finds every phrase in one pass over the log (an Aho-Corasick automaton), so that a log of many
// megabytes is read once and not once per phrase. Upper-case ASCII letters step like their lower
// case. A run of other bytes goes through the Unicode lower-casing first, so that a character whose
// lower case is ASCII (the Kelvin sign) counts; the rest of the run matches no phrase. A phrase is
// found exactly when it occurs in the lower-cased log: all phrases are lower-case ASCII, and the
// lower case of ASCII text never depends on its neighbours.
class PhraseMatcher {
  public:
    static_assert(phraseCount <= 64, "one bit per phrase");
    using Found = std::uint64_t;

    // The local static is built once, even when several threads arrive together, and scan()
    // changes no member, so callers can share it.
    static const PhraseMatcher& shared() {
        static const PhraseMatcher matcher;
        return matcher;
    }

    Found scan(std::string_view text) const {
        Found found = 0;
        std::uint16_t state = 0;
        // One table lookup per byte, with no backing up: next_ already holds the state to go to
        // after a mismatch. Bits are only added to found, so a phrase counts however early it
        // occurred.
        auto step = [&](unsigned char byte) {
            state = next_[state * classCount_ + classOf_[byte]];
            found |= output_[state];
        };
        for (std::size_t i = 0; i < text.size();) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                step(byte);
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
                ++end;
            }
            for (char c : unicode::lowercased(text.substr(i, end - i))) {
                // A character that is still not ASCII is fed as 0x80, which has class 0. Class 0
                // leads to state 0 from every state, so a phrase cannot match across such a
                // character.
                step(static_cast<unsigned char>(c) < 0x80 ? static_cast<unsigned char>(c) : 0x80);
            }
            i = end;
        }
        return found;
    }

  private:
    // Marks a trie edge that does not exist yet. State numbers must stay below it, and none is
    // left in next_ once the constructor ends.
    static constexpr std::uint16_t missing = 0xFFFF;

    // Builds the tables in three steps that depend on each other: byte classes fix the row width
    // of next_, the trie fills in the edges of the phrases, and the breadth-first walk replaces
    // each missing edge by the one of the longest suffix that is also a prefix of some phrase.
    PhraseMatcher() {
        // Byte classes: class 0 for every byte that occurs in no phrase.
        for (const auto& [phrase, text] : phraseTexts) {
            for (char c : text) {
                auto byte = static_cast<unsigned char>(c);
                if (classOf_[byte] != 0) {
                    continue;
                }
                classOf_[byte] = static_cast<std::uint8_t>(classCount_++);
                // The capital shares the class of its small letter, which makes ASCII matching
                // ignore case without lowering the log.
                if (byte >= 'a' && byte <= 'z') {
                    classOf_[byte - 'a' + 'A'] = classOf_[byte];
                }
            }
        }
        // The trie of the phrases.
        next_.assign(classCount_, missing);
        output_.assign(1, 0);
        for (const auto& [phrase, text] : phraseTexts) {
            std::size_t state = 0;
            for (char c : text) {
                // Kept as an index and not as a reference, because the resize below may move the
                // table.
                std::size_t slot = state * classCount_ + classOf_[static_cast<unsigned char>(c)];
                if (next_[slot] == missing) {
                    next_[slot] = static_cast<std::uint16_t>(output_.size());
                    output_.push_back(0);
                    next_.resize(next_.size() + classCount_, missing);
                }
                state = next_[slot];
            }
            output_[state] |= Found{1} << phrase;
        }
        // Failure links, breadth first, folded into a complete transition table.
        std::vector<std::uint16_t> fail(output_.size(), 0);
        std::vector<std::uint16_t> queue;
        // The root has no shorter suffix to fall back to, so its missing edges return to itself.
        // Its children keep failure link 0 and start the queue.
        for (std::size_t cls = 0; cls < classCount_; ++cls) {
            std::uint16_t& target = next_[cls];
            if (target == missing) {
                target = 0;
            } else {
                queue.push_back(target);
            }
        }
        for (std::size_t head = 0; head < queue.size(); ++head) {
            std::uint16_t state = queue[head];
            // Takes over the phrases that end here as suffixes: the end of "requires a
            // provisioning profile" also reports "provisioning profile". The fail state is
            // shallower and left the queue earlier, so its own output is already complete.
            output_[state] |= output_[fail[state]];
            for (std::size_t cls = 0; cls < classCount_; ++cls) {
                std::uint16_t& target = next_[state * classCount_ + cls];
                std::uint16_t viaFail = next_[fail[state] * classCount_ + cls];
                if (target == missing) {
                    target = viaFail;
                } else {
                    // The fallback of a child is where the fallback of its parent goes on the same
                    // byte. That row is complete because breadth-first order finishes shorter
                    // prefixes first; a depth-first walk would read edges that are still missing.
                    fail[target] = viaFail;
                    queue.push_back(target);
                }
            }
        }
    }

    // Maps a byte to its column in next_; the entries never set stay in class 0.
    std::array<std::uint8_t, 256> classOf_{};
    std::size_t classCount_ = 1;
    // Rows of classCount_ entries, one row per state: the successor is at state * classCount_ +
    // class.
    std::vector<std::uint16_t> next_;
    // For each state, the bits of the phrases that end on reaching it.
    std::vector<Found> output_;
};

// Which phrases occur in the lower-cased log.
class FoundPhrases {
  public:
    explicit FoundPhrases(std::string_view output) : found_(PhraseMatcher::shared().scan(output)) {}

    bool operator[](Phrase phrase) const { return (found_ >> phrase) & 1; }

    bool any(std::initializer_list<Phrase> phrases) const {
        return std::any_of(phrases.begin(), phrases.end(), [&](Phrase phrase) { return (*this)[phrase]; });
    }

  private:
    PhraseMatcher::Found found_;
};

std::string joined(const std::vector<std::string_view>& parts, std::size_t count,
                   std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::optional<CompilerError> parseLine(std::string_view rawLine) {
    std::string_view line = ascii::trimmed(rawLine, " \t");
    std::size_t marker = line.find("error: ");
    if (marker == std::string_view::npos)
        return std::nullopt;
    CompilerError error;
    error.message = std::string(ascii::trimmed(line.substr(marker + 7), " \t"));
    if (error.message.empty())
        return std::nullopt;
    std::string_view location = ascii::trimmed(line.substr(0, marker), ": ");
    std::vector<std::string_view> parts;
    // Splits at the colons and drops empty pieces. The numbers are then read from the end, so a
    // colon within the path survives: "/a:b/C.swift:3:9" has four pieces, of which the first two
    // are joined again to "/a:b/C.swift".
    for (std::size_t start = 0; start <= location.size();) {
        std::size_t colon = location.find(':', start);
        if (colon == std::string_view::npos)
            colon = location.size();
        if (colon > start)
            parts.push_back(location.substr(start, colon - start));
        start = colon + 1;
    }
    auto lastNumber = parts.empty() ? std::nullopt : parseDecimalInteger(parts.back());
    auto secondNumber = parts.size() >= 3 ? parseDecimalInteger(parts[parts.size() - 2]) : std::nullopt;
    if (parts.size() >= 3 && lastNumber && secondNumber) {
        error.file = joined(parts, parts.size() - 2, ":");
        error.line = secondNumber;
        error.column = lastNumber;
    } else if (parts.size() >= 2 && lastNumber) {
        error.file = joined(parts, parts.size() - 1, ":");
        error.line = lastNumber;
    } else if (!location.empty() && location.front() == '/') {
        error.file = std::string(location);
    }
    return error;
}

// The last `count` characters (code points, so that no character is cut in half).
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t counted = 0; start > 0 && counted < count;) {
        --start;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. Going backwards, a
        // character counts once its first byte is reached, so start stops there. A shorter text is
        // returned whole.
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            ++counted;
    }
    return text.substr(start);
}

// The first `count` characters (code points).
std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t counted = 0; end < text.size(); ++end) {
        // Stops at the first byte of character count + 1, so the continuation bytes of the last
        // wanted character are still included. The counter goes up only on first bytes, because &&
        // skips it otherwise.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && counted++ == count)
            break;
    }
    return text.substr(0, end);
}

JSONValue stringArray(const std::vector<std::string>& values) {
    JSONValue::Array array;
    for (const auto& value : values)
        array.emplace_back(value);
    return JSONValue(std::move(array));
}

}  // namespace

// Unknown positions are left out of the object and not written as null.
JSONValue CompilerError::json() const {
    JSONValue::Object object{{"message", JSONValue(message)}};
    if (file)
        object.emplace("file", JSONValue(*file));
    if (line)
        object.emplace("line", JSONValue(*line));
    if (column)
        object.emplace("column", JSONValue(*column));
    return JSONValue(std::move(object));
}

// An error with a file but no line prints 0 for it: "/a/Demo.xcodeproj: error: broken" becomes
// "/a/Demo.xcodeproj:0: broken". The column is not shown.
std::string CompilerError::text() const {
    if (!file)
        return message;
    return *file + ":" + std::to_string(line.value_or(0)) + ": " + message;
}

// Returns the errors in order of first appearance, which the limits in error() rely on when they
// keep the first few.
std::vector<CompilerError> compilerErrors(std::string_view output) {
    std::vector<CompilerError> errors;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        auto error = parseLine(line);
        if (!error)
            continue;
        // The column is not in the key, so the same message at two columns of one line counts
        // once. The key is built before the error is moved into the list.
        std::string key =
            error->file.value_or("") + ":" + std::to_string(error->line.value_or(0)) + ":" + error->message;
        if (seen.insert(std::move(key)).second)
            errors.push_back(std::move(*error));
    }
    return errors;
}

// Returns the quoted name behind the first opening that qualifies. The openings are tried in turn
// over the whole log, so an earlier one in the list wins even if a later one stands nearer the
// top. An opening without a closing quote is passed over.
std::optional<std::string> missingScheme(std::string_view output) {
    for (std::string_view opening :
         {"does not contain a scheme named \"", "The scheme \"", "scheme named \""}) {
        std::size_t found = output.find(opening);
        if (found == std::string_view::npos)
            continue;
        std::size_t nameStart = found + opening.size();
        std::size_t closing = output.find('"', nameStart);
        if (closing == std::string_view::npos)
            continue;
        std::string name(output.substr(nameStart, closing - nameStart));
        if (opening != "The scheme \"")
            return name;
        // This opening alone does not say that the scheme is missing. The text from the closing
        // quote on must confirm it, as in: The scheme "Demo" is not currently configured.
        std::string window =
            unicode::lowercased(firstCharacters(output.substr(closing), schemeMessageWindow));
        if (window.find("not currently configured") != std::string::npos ||
            window.find("does not exist") != std::string::npos) {
            return name;
        }
    }
    return std::nullopt;
}

// Phrases are noted for the log as a whole, so a rule that needs two of them is met even when they
// stand on different lines. Rules about the Mac come before those about the project, and specific
// causes before plain compiler errors, since a signing or package failure usually prints an
// "error: " line too. Moving a rule can change the code of logs that match several.
ToolError error(std::string_view output, std::string_view scheme, const std::vector<std::string>& schemes) {
    const FoundPhrases found(output);
    const std::vector<CompilerError> errors = compilerErrors(output);

    JSONValue::Object details{{"scheme", JSONValue(scheme)},
                              {"log_tail", JSONValue(lastCharacters(output, tailCharacters))}};
    std::optional<std::string> cause;
    if (!errors.empty()) {
        JSONValue::Array listed;
        for (std::size_t i = 0; i < errors.size() && i < listedErrors; ++i)
            listed.push_back(errors[i].json());
        details.emplace("errors", JSONValue(std::move(listed)));
        details.emplace("error_count", JSONValue(errors.size()));
        std::string text;
        for (std::size_t i = 0; i < errors.size() && i < causeErrors; ++i) {
            if (i > 0)
                text += "\n";
            text += errors[i].text();
        }
        cause = std::move(text);
    }

    // Captures details and cause by reference and copies them when called, so entries a rule adds
    // before the call, such as details.schemes, are in the result.
    auto coded = [&](std::string code, std::string hint) {
        ToolError result(std::move(code), std::move(hint), JSONValue(details));
        result.cause = cause;
        return result;
    };

    if (found.any({requiresXcode, commandLineToolsInstance})) {
        return coded(
            "xcode_select_clt",
            "xcodebuild found only the Command Line Tools: Xcode is not the selected developer directory.");
    }
    if (found.any({agreedToLicense, licenseAgreement, licenseAgreements})) {
        return coded("xcode_license", "The Xcode license has not been accepted on this Mac.");
    }
    if (found.any({runFirstLaunch, firstLaunch}) || (found[simulatorFoundation] && found[failedToLoad])) {
        return coded("xcode_first_launch", "Xcode's first-launch components are not installed.");
    }
    if (found.any({noSpaceLeft, notEnoughDiskSpace, diskIsFull, enospc})) {
        return coded("disk_full", "The build ran out of disk space.");
    }
    // The suggestions have no distance limit, so they are empty only when schemes is.
    if (auto missing = missingScheme(output)) {
        std::vector<std::string> suggestions = ErrorCatalog::closest(*missing, schemes, suggestedSchemes);
        std::string hint = "The project has no scheme named \"" + *missing + "\".";
        if (!suggestions.empty()) {
            hint += " Did you mean ";
            for (std::size_t i = 0; i < suggestions.size(); ++i) {
                if (i > 0)
                    hint += " or ";
                hint += "\"" + suggestions[i] + "\"";
            }
            hint += "?";
        }
        details.emplace("schemes", stringArray(schemes));
        details.emplace("closest", stringArray(suggestions));
        return coded("scheme_not_found", std::move(hint));
    }
    if (found[noDestination] || (found[ios] && found[isNotInstalled] && found[platform])) {
        return coded("runtime_missing",
                     "No iOS Simulator platform/runtime that this build can use is installed.");
    }
    if (found.any({podfileLockMissing, sandboxNotInSync, runPodInstall, podsXcconfig}) ||
        (found[podsDash] && found[noSuchFile])) {
        return coded(
            "pods_missing",
            "CocoaPods dependencies are not installed or out of date (run `pod install` and build the "
            ".xcworkspace).");
    }
    if (found[carthageBuild] && found.any({noSuchFile, notFound})) {
        return coded("carthage_missing", "Carthage frameworks are not built (Carthage/Build is missing).");
    }
    // A network phrase alone does not decide: the log must also mention "package" or "git". Next
    // to a package phrase it only changes the end of the hint.
    bool network = found.any({couldNotResolveHost, offline, networkUnreachable, connectionTimedOut,
                              failedToConnect, unableToAccessHTTP});
    if (found.any({couldNotResolvePackageDependencies, failedToResolveDependencies, packageResolutionFailed,
                   missingPackageProduct, xcodebuildCouldNotResolvePackage}) ||
        (network && found.any({package, git}))) {
        return coded(
            "packages_unresolved",
            std::string("Swift package dependencies could not be resolved") +
                (network ? " (network error: is the Mac online, and can git reach the package hosts?)."
                         : "."));
    }
    if (found.any({newerCompiler, moduleCompiledWithSwift, usingSwiftToolsVersion,
                   invalidSwiftLanguageVersion, unsupportedSwiftVersion, minimumSwiftToolsVersion})) {
        return coded(
            "swift_version_mismatch",
            "The project or a dependency needs a different Swift/Xcode version than the installed one.");
    }
    if (found.any({requiresProvisioningProfile, noSigningCertificate, codeSigningRequired, noProfilesFor,
                   signingFor, provisioningProfile, codesignFailed, codeSignature})) {
        return coded("signing_failed", "Code signing failed for the simulator build.");
    }
    // Reached when the log has error lines but no known cause; without such lines the result is
    // build_failed, which points to the log tail.
    if (!errors.empty()) {
        std::string hint = std::string(scheme) + " does not compile: " + std::to_string(errors.size()) +
                           " error" + (errors.size() == 1 ? "" : "s") + ", first:\n";
        for (std::size_t i = 0; i < errors.size() && i < hintErrors; ++i) {
            if (i > 0)
                hint += "\n";
            hint += errors[i].text();
        }
        return coded("compile_error", std::move(hint));
    }
    return coded("build_failed", "xcodebuild failed for scheme " + std::string(scheme) +
                                     " (no compiler error found; see details.log_tail).");
}

}  // namespace clipmoor::XcodebuildLog
