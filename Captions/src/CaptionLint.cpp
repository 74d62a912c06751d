#include "Captions/CaptionLint.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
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

bool hasPrice(std::string_view lower) {
    // A matcher holds per-search state: one per thread, reused for every caption.
    thread_local std::unique_ptr<icu::RegexMatcher> matcher = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::RegexPattern* pattern = compiledPattern();
        std::unique_ptr<icu::RegexMatcher> made(pattern ? pattern->matcher(status) : nullptr);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    static const icu::UnicodeString nothing;
    if (!matcher)
        return false;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(lower.data(), static_cast<int32_t>(lower.size())));
    UErrorCode status = U_ZERO_ERROR;
    matcher->reset(text);
    const bool found = matcher->find(status);
    matcher->reset(nothing);  // the matcher must not keep pointing at the text
    return U_SUCCESS(status) && found;
}

}  // namespace

std::vector<std::string> claims(std::string_view text) {
    const std::string lower = unicode::lowercased(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());

    // One pass over the code points: words are runs of letters (a combining mark stays with the letter
    // it is written on); bytes that are not UTF-8 separate words. Every form of the price pattern needs
    // a decimal digit, so a text without one is never searched.
    std::array<bool, words.size()> found{};
    bool digit = false;
    int32_t wordStart = -1;
    auto endWord = [&](int32_t end) {
        const std::string_view word(lower.data() + wordStart, static_cast<std::size_t>(end - wordStart));
        if (word.size() >= 4 && word.size() <= 8) {
            for (std::size_t i = 0; i < words.size(); ++i) {
                found[i] = found[i] || word == words[i];
            }
        }
        wordStart = -1;
    };
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        bool letter;
        bool mark = false;
        if (bytes[i] < 0x80) {
            const uint8_t c = bytes[i++];
            letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            digit = digit || (c >= '0' && c <= '9');
        } else {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            letter = c >= 0 && u_isalpha(c);
            mark = c >= 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
            digit = digit || (c >= 0 && u_isdigit(c));
        }
        if (letter || (mark && wordStart >= 0)) {
            if (wordStart < 0) {
                wordStart = start;
            }
        } else if (wordStart >= 0) {
            endWord(start);
        }
    }
    if (wordStart >= 0) {
        endWord(length);
    }

    std::vector<std::string> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (found[i]) {
            out.push_back("\"" + std::string(words[i]) + "\"");
        }
    }
    if (digit && hasPrice(lower)) {
        out.push_back("a price");
    }
    return out;
}

}  // namespace clipmoor::CaptionLint
