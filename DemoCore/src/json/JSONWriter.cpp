// Writing JSON text: sorted keys (the object map is ordered), unescaped slashes, UTF-8 as is,
// integral numbers below 2^53 as integers, every other finite number in its shortest round-trip
// form. std::to_chars never consults the locale.
#include <charconv>
#include <cmath>

#include "DemoCore/json/JSONValue.h"
#include "DemoCore/text/UnicodeText.h"

namespace clipmoor {
namespace {

constexpr double twoTo53 = 9007199254740992.0;

std::string replacingInvalidUTF8(std::string_view text) {
    // Rebuild the text, turning every byte that does not start a valid sequence into U+FFFD.
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The lead byte only proposes a length, and isValidUTF8 decides on the slice. Stray
        // continuation bytes and bytes from 0xF8 up keep length 1 and are therefore replaced.
        size_t length = 1;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xC0 && c < 0xE0)
            length = 2;
        else if (c >= 0xE0 && c < 0xF0)
            length = 3;
        else if (c >= 0xF0 && c < 0xF8)
            length = 4;
        if (c < 0x80) {
            out.push_back(text[i]);
            ++i;
        } else if (i + length <= text.size() && length > 1 && unicode::isValidUTF8(text.substr(i, length))) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so that a valid character inside the proposed length is
            // not lost: the bytes E2 82 41 become two U+FFFD followed by A.
            ++i;
        }
    }
    return out;
}

// Appends to the caller's string while walking the tree: write() picks the form by kind, and
// writeArray and writeObject call it again one level deeper. Depth affects only the indentation.
// An exception for a non-finite number leaves the text written so far in the string.
class Writer {
  public:
    Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

    void write(const JSONValue& value, int depth) {
        switch (value.kind()) {
            case JSONValue::Kind::null:
                out_.append("null");
                return;
            case JSONValue::Kind::boolean:
                out_.append(*value.boolValue() ? "true" : "false");
                return;
            case JSONValue::Kind::number:
                writeNumber(*value.asNumber());
                return;
            case JSONValue::Kind::string:
                writeString(*value.asString());
                return;
            case JSONValue::Kind::array:
                writeArray(*value.asArray(), depth);
                return;
            case JSONValue::Kind::object:
                writeObject(*value.asObject(), depth);
                return;
        }
    }

  private:
    void writeNumber(const JSONValue::Number& number) {
        char buffer[64];
        std::to_chars_result result{};
        // An exact integer is printed from its bits, since the double may have lost the low
        // digits: 2^53 + 1 comes out as 9007199254740993.
        switch (number.exact) {
            case JSONValue::Number::Exact::signedInt:
                result =
                    std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(number.bits));
                break;
            case JSONValue::Number::Exact::unsignedInt:
                result = std::to_chars(buffer, buffer + sizeof buffer, number.bits);
                break;
            case JSONValue::Number::Exact::none: {
                double value = number.value;
                if (!std::isfinite(value)) {
                    throw JSONEncodingError("Unable to encode the number " + std::to_string(value) +
                                            " as JSON: it is not finite");
                }
                // A whole double is written without a fraction or exponent, so 3.0 becomes 3 and
                // -0.0 becomes 0. From 2^53 on the shortest form is used, which turns 1e20 into
                // 1e+20.
                if (std::fabs(value) < twoTo53 && value == std::round(value)) {
                    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
                } else {
                    result = std::to_chars(buffer, buffer + sizeof buffer, value);
                }
                break;
            }
        }
        out_.append(buffer, result.ptr);
    }

    void writeString(const std::string& text) {
        // Valid text is written straight from the value, and only invalid text costs a rebuilt
        // copy.
        if (!unicode::isValidUTF8(text)) {
            writeValidString(replacingInvalidUTF8(text));
        } else {
            writeValidString(text);
        }
    }

    void writeValidString(std::string_view text) {
        static constexpr char hex[] = "0123456789abcdef";
        out_.push_back('"');
        // Marks the first byte not yet written. Bytes that need no escape are copied in runs: in
        // a"b the quote at index 1 flushes a and moves the mark to 2, and the last append writes
        // b. The bytes of multi-byte characters are all 0x80 or above, so they stay inside a run.
        size_t runStart = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            out_.append(text.substr(runStart, i - runStart));
            runStart = i + 1;
            switch (c) {
                case '"':
                    out_.append("\\\"");
                    break;
                case '\\':
                    out_.append("\\\\");
                    break;
                case '\n':
                    out_.append("\\n");
                    break;
                case '\r':
                    out_.append("\\r");
                    break;
                case '\t':
                    out_.append("\\t");
                    break;
                case '\b':
                    out_.append("\\b");
                    break;
                case '\f':
                    out_.append("\\f");
                    break;
                default: {
                    // Only control characters below 0x20 without a short escape get here, so the
                    // first two digits are always zero: byte 0x1F gives the digits 001f.
                    char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    out_.append(escape, sizeof escape);
                }
            }
        }
        // If the text ended in an escape, runStart equals its size, for which substr returns an
        // empty view and does not throw.
        out_.append(text.substr(runStart));
        out_.push_back('"');
    }

    void newline(int depth) {
        out_.push_back('\n');
        out_.append(static_cast<size_t>(depth) * 2, ' ');
    }

    void writeArray(const JSONValue::Array& array, int depth) {
        // Returning early keeps an empty array on one line even in pretty form.
        if (array.empty()) {
            out_.append("[]");
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& element : array) {
            if (!first)
                out_.push_back(',');
            first = false;
            if (pretty_)
                newline(depth + 1);
            write(element, depth + 1);
        }
        // The elements were indented one level deeper, so the closing bracket goes back to the
        // depth of the array itself.
        if (pretty_)
            newline(depth);
        out_.push_back(']');
    }

    void writeObject(const JSONValue::Object& object, int depth) {
        if (object.empty()) {
            out_.append("{}");
            return;
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first)
                out_.push_back(',');
            first = false;
            if (pretty_)
                newline(depth + 1);
            // Keys take the same route as string values, so they are escaped and have invalid
            // UTF-8 replaced too.
            writeString(key);
            out_.append(pretty_ ? " : " : ":");
            write(member, depth + 1);
        }
        if (pretty_)
            newline(depth);
        out_.push_back('}');
    }

    std::string& out_;
    bool pretty_;
};

}  // namespace

// Throws JSONEncodingError if the value holds a non-finite double at any depth. The text is built
// in a local string, so the caller never sees a partial result.
std::string JSONValue::encode(bool pretty) const {
    std::string out;
    Writer(out, pretty).write(*this, 0);
    return out;
}

// For callers that need some text in every such case: a single non-finite number deep inside turns
// the whole result into null, not just that number.
std::string JSONValue::jsonString(bool pretty) const {
    try {
        return encode(pretty);
    } catch (const JSONEncodingError&) {
        return "null";
    }
}

}  // namespace clipmoor
