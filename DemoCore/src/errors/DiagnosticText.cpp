/*
 * Recognises full-disk and network failures by phrases in free text, measures how far two names
 * differ, and builds the error for a full disk. The functions share no state and can be called in
 * any order.
 */
#include "DemoCore/errors/DiagnosticText.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::DiagnosticText {
namespace {

// The text is lowered but the phrases are not, so they must be given in lower case.
template <size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& phrases) {
    std::string lower = unicode::lowercased(text);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
}

// BuildLog.cpp repeats these phrases and the network ones in its own table, so a change must be
// made in both places to keep the two in agreement.
constexpr std::array<std::string_view, 4> diskFullPhrases{"no space left on device", "not enough disk space",
                                                          "disk is full", "enospc"};
constexpr std::array<std::string_view, 6> networkPhrases{
    "could not resolve host", "the internet connection appears to be offline",
    "network is unreachable", "connection timed out",
    "failed to connect to",   "unable to access 'http"};

}  // namespace

bool isDiskFull(std::string_view text) {
    return containsAny(text, diskFullPhrases);
}

bool isNetworkFailure(std::string_view text) {
    return containsAny(text, networkPhrases);
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::string> x = unicode::graphemes(unicode::lowercased(a));
    std::vector<std::string> y = unicode::graphemes(unicode::lowercased(b));
    if (x.empty())
        return y.size();
    if (y.empty())
        return x.size();
    // Normalised so that a composed and a decomposed "é" compare as equal.
    for (auto& character : x)
        character = unicode::normalized(character);
    for (auto& character : y)
        character = unicode::normalized(character);
    // Two rows are enough: previous[j] is the cost of turning the first i - 1 characters of x into
    // the first j of y. Case is ignored, so "Demo" and "dmo" are 1 apart.
    std::vector<std::size_t> previous(y.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    std::vector<std::size_t> current(y.size() + 1);
    for (std::size_t i = 1; i <= x.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            std::size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    // The swap has put the last finished row into previous.
    return previous[y.size()];
}

ToolError diskFullError(std::string_view text) {
    // The last 300 characters, counted as code points so that no character is cut in half.
    std::size_t start = text.size();
    for (int counted = 0; start > 0 && counted < 300;) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80)
            ++counted;
    }
    ToolError error(std::string(codes::diskFull), "The disk is full: " + std::string(text.substr(start)));
    error.cause = "No space left on device.";
    return error;
}

}  // namespace clipmoor::DiagnosticText
