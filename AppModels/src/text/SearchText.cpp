#include "AppModels/text/SearchText.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace clipmoor {
namespace {

icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

bool isSearchBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

}  // namespace

std::string searchTrimmed(std::string_view text) {
    const icu::UnicodeString unicode = unicodeOf(text);
    std::int32_t start = 0;
    std::int32_t end = unicode.length();
    while (start < end && isSearchBlank(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start) {
        const std::int32_t previous = unicode.moveIndex32(end, -1);
        if (!isSearchBlank(unicode.char32At(previous)))
            break;
        end = previous;
    }
    std::string out;
    return unicode.tempSubStringBetween(start, end).toUTF8String(out);
}

std::string caseFolded(std::string_view text) {
    // Most titles and captions are ASCII, whose folding is lowering A to Z: done in place, as ICU
    // would, without the round trip through UTF-16 that was a large part of a library load.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString unicode = unicodeOf(text);
    unicode.foldCase();
    std::string out;
    return unicode.toUTF8String(out);
}

std::string titleSortKey(std::string_view title, const std::string& locale) {
    thread_local std::string collatorLocale;
    thread_local std::unique_ptr<icu::Collator> collator;
    if (!collator || collatorLocale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
        // The C locale's collation orders letters by their code (case first): people's titles
        // are better served by the root collation there.
        if (std::string_view(where.getVariant()) == "POSIX")
            where = icu::Locale::getRoot();
        collator.reset(icu::Collator::createInstance(where, status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            return std::string(title);
        }
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        collatorLocale = locale;
    }
    const icu::UnicodeString unicode = unicodeOf(title);
    std::vector<std::uint8_t> key(64);
    std::int32_t length = collator->getSortKey(unicode, key.data(), static_cast<std::int32_t>(key.size()));
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator->getSortKey(unicode, key.data(), length);
    }
    // The key ends with a zero byte, which plain string order does not need.
    return std::string(key.begin(), key.begin() + (length > 0 ? length - 1 : 0));
}

}  // namespace clipmoor
