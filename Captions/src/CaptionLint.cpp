#include "Captions/CaptionLint.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "DemoCore/text/UnicodeText.h"

namespace clipmoor::CaptionLint {
namespace {

// The price pattern "[$€£¥]\s?\d|\d\s?[$€£¥]|\d+\s?%\s?off", searched in an equivalent form: a number
// before "% off" matches exactly when its last digit does, and the form with \d+ backtracks over every
// digit of a long run from every position (seconds for a 10,000-digit caption).
constexpr char16_t searchedPattern[] = u"[$€£¥]\\s?\\d|\\d\\s?[$€£¥]|\\d\\s?%\\s?off";

const icu::RegexPattern* compiledPattern() {
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString(searchedPattern), 0, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    return pattern.get();
}

bool hasPrice(const icu::UnicodeString& text) {
    // A matcher holds per-search state: one per thread, reused for every caption.
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::RegexPattern* pattern = compiledPattern();
        std::unique_ptr<icu::RegexMatcher> made(pattern ? pattern->matcher(status) : nullptr);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    matcher->reset(text);
    const bool found = matcher->find(status);
    matcher->reset(icu::UnicodeString());
    return U_SUCCESS(status) && found;
}

// Letters in the Unicode sense make words; a combining mark stays with the letter it is written on.
bool isLetter(UChar32 c) {
    return u_isalpha(c);
}
bool isMark(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool equalsWord(const icu::UnicodeString& text, int32_t start, int32_t end, std::string_view word) {
    if (end - start != static_cast<int32_t>(word.size()))
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (text.charAt(start + static_cast<int32_t>(i)) != static_cast<char16_t>(word[i]))
            return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> claims(std::string_view text) {
    const std::string lower = unicode::lowercased(text);
    const icu::UnicodeString value =
        icu::UnicodeString::fromUTF8(icu::StringPiece(lower.data(), static_cast<int32_t>(lower.size())));

    std::array<bool, words.size()> found{};
    auto take = [&](int32_t start, int32_t end) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (equalsWord(value, start, end, words[i]))
                found[i] = true;
        }
    };
    int32_t wordStart = -1;
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        const int32_t next = value.moveIndex32(i, 1);
        if (isLetter(c) || (wordStart >= 0 && isMark(c))) {
            if (wordStart < 0)
                wordStart = i;
        } else if (wordStart >= 0) {
            take(wordStart, i);
            wordStart = -1;
        }
        i = next;
    }
    if (wordStart >= 0)
        take(wordStart, value.length());

    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (found[i])
            out.push_back("\"" + std::string(words[i]) + "\"");
    }
    if (hasPrice(value))
        out.push_back("a price");
    return out;
}

}  // namespace clipmoor::CaptionLint
