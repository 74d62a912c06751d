/*
 * Finds API keys, email addresses, card numbers and phone numbers by regular expression, followed
 * by checks that a pattern cannot express. The patterns run in a fixed order and an earlier
 * candidate beats a later one that overlaps it, so the order is a priority. Ranges count UTF-16
 * units, as ICU strings do; utf8Range turns one into byte offsets of the same text. The two
 * single-value checks apply the same digit rules to a whole string without searching it.
 */
#include "DemoCore/text/SensitiveText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace clipmoor::SensitiveText {
namespace {

// Published token prefixes of the services, in this order: AI platform secret key, payment platform
// keys, code-hosting tokens and fine-grained tokens, chat-workspace token, cloud access key id, cloud
// API key, source-hosting personal token, model-hub token, JSON Web Token.
constexpr const char* vendorKeys =
    "sk-[A-Za-z0-9_\\-]{16,}"
    "|(?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{12,}"
    "|gh[pousr]_[A-Za-z0-9]{20,}"
    "|github_pat_[A-Za-z0-9_]{20,}"
    "|xox[baprse]-[A-Za-z0-9\\-]{10,}"
    "|AKIA[A-Z0-9]{16}"
    "|AIza[A-Za-z0-9_\\-]{30,}"
    "|glpat-[A-Za-z0-9_\\-]{16,}"
    "|hf_[A-Za-z0-9]{24,}"
    "|eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}";
// The lookbehind lets a match start only at the beginning of a run of address characters.
// Everything after the "@" is optional, so an unfinished "name@" matches as well.
constexpr const char* emailPattern =
    "(?<![A-Za-z0-9._%+\\-])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]*(?:\\.[A-Za-z0-9\\-]*)*";
// 13 to 19 digits with at most one space or hyphen between neighbours. The lookarounds reject an
// unbroken run of 20 digits instead of matching part of it.
constexpr const char* cardPattern = "(?<![\\d])\\d(?:[ \\-]?\\d){12,18}(?![\\d])";
// Either a plus sign with a loose run of digits and separators, or three to four separated groups.
// The pattern does not limit the digit count exactly; isPhone does.
constexpr const char* phonePattern =
    "(?<![\\w+])(?:\\+\\d[\\d \\-.()]{6,20}\\d|\\(?\\d{2,4}\\)?[ \\-.]\\d{2,4}[ \\-.]\\d{3,5}(?:[ "
    "\\-.]\\d{2,5})?)"
    "(?![\\w])";
constexpr const char* longTokenPattern = "(?<![A-Za-z0-9_\\-])[A-Za-z0-9_\\-]{24,}(?![A-Za-z0-9_\\-])";
constexpr const char* dateShapePattern =
    "^\\d{4}[\\-./]\\d{1,2}[\\-./]\\d{1,2}$|^\\d{1,2}[\\-./]\\d{1,2}[\\-./]\\d{2,4}$";

// Compiled once; a RegexPattern is immutable and shareable, each scan makes its own matcher.
struct Patterns {
    // The order here must match the initializer list in patterns(), which fills the members by
    // position.
    std::unique_ptr<icu::RegexPattern> vendor, email, card, phone, longToken, dateShape;
};

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status))
        std::abort();  // the patterns are constants of this file
    return compiled;
}

// The local static is built on the first call, and the language guarantees that concurrent first
// calls build it once.
const Patterns& patterns() {
    static const Patterns compiled{compile(vendorKeys),       compile(emailPattern),
                                   compile(cardPattern),      compile(phonePattern),
                                   compile(longTokenPattern), compile(dateShapePattern)};
    return compiled;
}

// ICU lengths are int32_t, so the text's byte count has to fit in one.
icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Appends each non-empty match that accept approves. If ICU reports an error the search ends, and
// candidates found up to then stay in the list.
template <class Accept>
void collect(const icu::RegexPattern& pattern, const icu::UnicodeString& text, SensitiveKind kind,
             Accept accept, std::vector<Match>& candidates) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status))
        return;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        if (U_FAILURE(status) || end <= start)
            continue;
        if (!accept(text.tempSubStringBetween(start, end)))
            continue;
        candidates.push_back({kind, {static_cast<std::size_t>(start), static_cast<std::size_t>(end)}});
    }
}

// Ranges are half-open: 0-5 and 5-9 touch without overlapping, and an empty range overlaps
// nothing.
bool overlaps(const Range& a, const Range& b) {
    return a.start < a.end && b.start < b.end && a.start < b.end && b.start < a.end;
}

// Collects decimal digits of any script and skips separators. It steps by code point because some
// digits take two UTF-16 units.
std::vector<int> digitValues(const icu::UnicodeString& text) {
    std::vector<int> digits;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        int32_t value = u_charDigitValue(c);
        if (value >= 0 && u_isdigit(c))
            digits.push_back(value);
        i = text.moveIndex32(i, 1);
    }
    return digits;
}

bool isCard(const icu::UnicodeString& text) {
    std::vector<int> digits = digitValues(text);
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    // A row of equal digits is refused separately, since all zeros would pass the checksum below
    // with a sum of 0.
    if (std::all_of(digits.begin(), digits.end(), [&](int d) { return d == digits.front(); }))
        return false;
    // Luhn checksum: from the right, every second digit is doubled, and a two-digit result is
    // reduced to its digit sum by subtracting 9, so 7 becomes 14 and then 5. For 4111 1111 1111
    // 1111 the doubled digits add up to 22 and the others to 8; 30 is divisible by 10, so it
    // passes.
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// A leading plus sign is strong evidence, so 8 to 15 digits are enough with it; without it at
// least 9 are needed.
bool isPhone(const icu::UnicodeString& text) {
    std::size_t count = digitValues(text).size();
    if (count < 8 || count > 15)
        return false;
    if (text.startsWith(icu::UnicodeString(u"+")))
        return true;
    if (count < 9)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(patterns().dateShape->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    return !matcher->find(status);
}

// Requires two of each class, which keeps out long hyphenated words and hexadecimal digests
// written in a single case.
bool hasMixedCharacters(const icu::UnicodeString& text) {
    int upper = 0, lower = 0, digits = 0;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        if (u_isupper(c))
            ++upper;
        if (u_islower(c))
            ++lower;
        if (u_isdigit(c))
            ++digits;
        i = text.moveIndex32(i, 1);
    }
    return upper >= 2 && lower >= 2 && digits >= 2;
}

}  // namespace

std::vector<Match> scan(std::string_view text) {
    std::vector<Match> kept;
    if (text.empty())
        return kept;
    const Patterns& compiled = patterns();
    icu::UnicodeString unicodeText = fromUTF8(text);
    auto always = [](const icu::UnicodeString&) { return true; };

    std::vector<Match> candidates;
    // Known key shapes go first and the general long-token rule last. Cards precede phones so that
    // a valid card number is not reported as a phone number. A candidate its check refuses never
    // enters the list, so it cannot block a later pattern.
    collect(*compiled.vendor, unicodeText, SensitiveKind::apiKey, always, candidates);
    collect(*compiled.email, unicodeText, SensitiveKind::email, always, candidates);
    collect(*compiled.card, unicodeText, SensitiveKind::card, isCard, candidates);
    collect(*compiled.phone, unicodeText, SensitiveKind::phone, isPhone, candidates);
    collect(*compiled.longToken, unicodeText, SensitiveKind::apiKey, hasMixedCharacters, candidates);

    for (const Match& candidate : candidates) {
        bool clashes = std::any_of(kept.begin(), kept.end(), [&](const Match& match) {
            return overlaps(match.range, candidate.range);
        });
        if (!clashes)
            kept.push_back(candidate);
    }
    // Kept matches are still grouped by pattern here; sorting puts them in text order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Match& a, const Match& b) { return a.range.start < b.range.start; });
    return kept;
}

bool isCardNumber(std::string_view text) {
    return isCard(fromUTF8(text));
}

bool isPhoneNumber(std::string_view text) {
    return isPhone(fromUTF8(text));
}

// Walks the text counting UTF-16 units until both offsets are reached. For "é😀a" the range 1-3
// becomes bytes 2-6. An offset past the end or inside a surrogate pair is never hit, and leaves
// that bound at text.size().
Range utf8Range(std::string_view text, Range utf16) {
    Range out{text.size(), text.size()};
    std::size_t units = 0;
    for (std::size_t i = 0; i <= text.size();) {
        if (units == utf16.start)
            out.start = std::min(out.start, i);
        if (units == utf16.end) {
            out.end = i;
            break;
        }
        if (i == text.size())
            break;
        auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone, so the text must be valid UTF-8. Only
        // four-byte characters take two UTF-16 units.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return out;
}

}  // namespace clipmoor::SensitiveText
