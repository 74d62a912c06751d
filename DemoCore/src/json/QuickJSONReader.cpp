// The quick reader: one pass over the text with no token buffer. It accepts only what the full
// reader accepts and builds the same value (last duplicate key wins, integers kept exactly); on
// anything it is not sure of it gives up, and the full reader decides.
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "DemoCore/json/JSONReaders.h"
#include "DemoCore/text/UTF8Encoding.h"

namespace clipmoor::jsonreaders {
namespace {

// Deeper text goes to the full reader, which walks it without recursion.
constexpr int maximumDepth = 64;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence of a non-ASCII lead byte at `p` (Unicode's table of
// well-formed byte sequences: no overlong forms, no surrogates, nothing above U+10FFFF); 0 otherwise.
std::size_t sequenceLength(const char* p, const char* end) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    auto within = [&](std::size_t i, unsigned low, unsigned high) {
        return p + i < end && byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF)
        return within(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

class QuickReader {
  public:
    explicit QuickReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool document(JSONValue& out) {
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        return p_ == end_;
    }

  private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    bool at(char c) const { return p_ != end_ && *p_ == c; }

    bool value(JSONValue& out, int depth) {
        if (p_ == end_)
            return false;
        switch (*p_) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"': {
                std::string text;
                if (!string(text))
                    return false;
                out = JSONValue(std::move(text));
                return true;
            }
            case 't':
                return literal("true", JSONValue(true), out);
            case 'f':
                return literal("false", JSONValue(false), out);
            case 'n':
                return literal("null", JSONValue(), out);
            default:
                return number(out);
        }
    }

    bool literal(std::string_view word, JSONValue value, JSONValue& out) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        out = std::move(value);
        return true;
    }

    bool object(JSONValue& out, int depth) {
        if (depth > maximumDepth)
            return false;
        ++p_;
        JSONValue::Object members;
        skipSpace();
        if (at('}')) {
            ++p_;
            out = JSONValue(std::move(members));
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            if (!at('"') || !string(key))
                return false;
            skipSpace();
            if (!at(':'))
                return false;
            ++p_;
            skipSpace();
            JSONValue member;
            if (!value(member, depth))
                return false;
            // Documents are written with sorted keys, so a member most often goes last.
            if (members.empty() || members.rbegin()->first < key)
                members.emplace_hint(members.end(), std::move(key), std::move(member));
            else
                members.insert_or_assign(std::move(key), std::move(member));
            skipSpace();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (!at('}'))
                return false;
            ++p_;
            out = JSONValue(std::move(members));
            return true;
        }
    }

    bool array(JSONValue& out, int depth) {
        if (depth > maximumDepth)
            return false;
        ++p_;
        JSONValue::Array elements;
        skipSpace();
        if (at(']')) {
            ++p_;
            out = JSONValue(std::move(elements));
            return true;
        }
        for (;;) {
            skipSpace();
            elements.emplace_back();
            if (!value(elements.back(), depth))
                return false;
            skipSpace();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (!at(']'))
                return false;
            ++p_;
            out = JSONValue(std::move(elements));
            return true;
        }
    }

    // From the opening quote; runs without escapes are copied whole.
    bool string(std::string& out) {
        ++p_;
        const char* run = p_;
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                out.append(run, p_);
                if (!escape(out))
                    return false;
                run = p_;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++p_;
            } else {
                const std::size_t length = sequenceLength(p_, end_);
                if (length == 0)
                    return false;
                p_ += length;
            }
        }
        return false;
    }

    // Four hex digits as a number; -1 when they are not.
    int hex4() {
        if (end_ - p_ < 4)
            return -1;
        int code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            code = code * 16 + digit;
        }
        return code;
    }

    bool escape(std::string& out) {
        // The one-letter escapes and the characters they stand for, in the same order.
        static constexpr std::string_view letters = "\"\\/bfnrt";
        static constexpr std::string_view characters = "\"\\/\b\f\n\r\t";
        ++p_;
        if (p_ == end_)
            return false;
        const char letter = *p_++;
        if (letter == 'u')
            return unicodeEscape(out);
        const std::size_t at = letters.find(letter);
        if (at == std::string_view::npos)
            return false;
        out.push_back(characters[at]);
        return true;
    }

    // After "\u": a scalar, or a high surrogate with its low one in the next escape.
    bool unicodeEscape(std::string& out) {
        const int code = hex4();
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code < 0xD800 || code > 0xDBFF) {
            unicode::appendUTF8(out, static_cast<char32_t>(code));
            return true;
        }
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
            return false;
        p_ += 2;
        const int low = hex4();
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        unicode::appendUTF8(out, 0x10000 + ((static_cast<char32_t>(code) - 0xD800) << 10) +
                                     (static_cast<char32_t>(low) - 0xDC00));
        return true;
    }

    void skipDigits() {
        while (p_ != end_ && isDigit(*p_))
            ++p_;
    }

    // The JSON number grammar; an integer that does not fit 64 bits, or a float that is not a
    // finite double, is left to the full reader (which turns the one into a double and refuses the
    // other).
    bool number(JSONValue& out) {
        const char* start = p_;
        const bool negative = at('-');
        if (negative)
            ++p_;
        if (at('0')) {
            ++p_;
        } else if (p_ != end_ && *p_ >= '1' && *p_ <= '9') {
            skipDigits();
        } else {
            return false;
        }
        bool integral = true;
        if (at('.')) {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            skipDigits();
        }
        if (at('e') || at('E')) {
            integral = false;
            ++p_;
            if (at('+') || at('-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                return false;
            skipDigits();
        }
        if (integral && negative)
            return exact<std::int64_t>(start, out);
        if (integral)
            return exact<std::uint64_t>(start, out);
        double number = 0;
        const auto [stop, error] = std::from_chars(start, p_, number);
        if (error != std::errc() || stop != p_ || !std::isfinite(number))
            return false;
        out = JSONValue(number);
        return true;
    }

    template <class I>
    bool exact(const char* start, JSONValue& out) {
        I number = 0;
        const auto [stop, error] = std::from_chars(start, p_, number);
        if (error != std::errc() || stop != p_)
            return false;
        out = JSONValue(number);
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::optional<JSONValue> readQuickly(std::string_view text) {
    JSONValue value;
    if (!QuickReader(text).document(value))
        return std::nullopt;
    return value;
}

}  // namespace clipmoor::jsonreaders
