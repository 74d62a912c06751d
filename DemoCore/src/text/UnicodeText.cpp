/*
 * Validates UTF-8, and normalizes, compares, lowercases and splits text by the characters a reader
 * sees. Apart from validation, the work is done on ICU's UTF-16 strings and converted back to
 * UTF-8. Normalizing, comparing and lowercasing answer pure ASCII directly, without that round
 * trip.
 */
#include "DemoCore/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace clipmoor::unicode {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU replaces ill-formed bytes with U+FFFD, so converting invalid text back does not restore the
// original bytes.
icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    size_t i = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (i < text.size()) {
        unsigned char c = bytes[i];
        size_t length;
        // The smallest code point that needs this length; anything lower is an overlong form, such
        // as C0 80 for zero.
        uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for lengths 2, 3 and 4. E2 82
        // AC starts with 2, then becomes 0x82 and finally 0x20AC.
        uint32_t code = c & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Surrogates and values above U+10FFFF can be spelled in this bit layout but are not valid
        // UTF-8.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Returns the composed form, NFC, which leaves ASCII unchanged. If ICU fails, the text comes back
// without being normalized.
std::string normalized(std::string_view text) {
    if (isASCII(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString source = fromUTF8(text);
    icu::UnicodeString result = nfc->normalize(source, status);
    if (U_FAILURE(status))
        return toUTF8(source);
    return toUTF8(result);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // Two different ASCII strings cannot be equivalent, but one ASCII side is not enough to
    // decide: the Kelvin sign U+212A normalizes to a plain "K".
    if (isASCII(a) && isASCII(b))
        return false;
    return normalized(a) == normalized(b);
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString value = fromUTF8(text);
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "I" into a dotless i.
    value.toLower(icu::Locale::getRoot());
    return toUTF8(value);
}

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty())
        return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString value = fromUTF8(text);
    if (U_FAILURE(status) || !breaks) {
        // Without a break iterator the text is split by code point, which keeps surrogate pairs
        // whole but separates combining accents from their letters.
        for (int32_t i = 0; i < value.length();) {
            int32_t next = value.moveIndex32(i, 1);
            out.push_back(toUTF8(value.tempSubStringBetween(i, next)));
            i = next;
        }
        return out;
    }
    breaks->setText(value);
    int32_t start = breaks->first();
    // Each boundary ends one character and starts the next, so the pieces joined together give the
    // whole text.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        out.push_back(toUTF8(value.tempSubStringBetween(start, end)));
    }
    return out;
}

// Counts the same characters as graphemes: the first one of "e", U+0301, "x" is the letter with
// its accent.
std::string firstCharacters(std::string_view text, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString value = fromUTF8(text);
    if (U_FAILURE(status) || !breaks)
        return toUTF8(value.tempSubString(0, value.moveIndex32(0, static_cast<int32_t>(count))));
    breaks->setText(value);
    // end stays on the last boundary reached, so a count of 0 gives an empty string and a count
    // beyond the length gives the whole text.
    int32_t end = breaks->first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE)
            break;
        end = next;
    }
    return toUTF8(value.tempSubString(0, end));
}

}  // namespace clipmoor::unicode
