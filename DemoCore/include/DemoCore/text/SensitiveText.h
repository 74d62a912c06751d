#pragma once
// Finds private text (e-mail addresses, phone and card numbers, API keys and tokens) in one line of
// text recognised on screen. Pure: a text in, matches out.
//
// Ranges are in UTF-16 code units of the scanned text, the unit of the regular-expression engine, so
// every match maps back onto the text; `utf8Range` converts one for slicing a std::string.

#include <cstddef>
#include <string_view>
#include <vector>

#include "DemoCore/documents/Redaction.h"

namespace clipmoor::SensitiveText {

struct Range {
    std::size_t start = 0;  // included
    std::size_t end = 0;    // excluded
    friend bool operator==(const Range&, const Range&) = default;
};

struct Match {
    SensitiveKind kind = SensitiveKind::email;
    Range range;
    friend bool operator==(const Match&, const Match&) = default;
};

// Every sensitive match, sorted by start, never overlapping one another.
std::vector<Match> scan(std::string_view text);
bool isCardNumber(std::string_view text);
bool isPhoneNumber(std::string_view text);

// The byte range in the UTF-8 text of a range of UTF-16 code units.
Range utf8Range(std::string_view text, Range utf16);

}  // namespace clipmoor::SensitiveText
