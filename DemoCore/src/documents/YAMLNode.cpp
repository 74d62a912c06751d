/*
 * Implements the YAML tree node: building it, looking up keys and reading scalars as null,
 * boolean, integer or number. Scalars keep their source text and are interpreted only when asked,
 * and only in plain style, so quoted text such as "true" stays text. An unreadable value yields
 * nullopt instead of throwing. The file also formats doubles as text that YAML readers take for
 * numbers.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "DemoCore/documents/YAML.h"

namespace clipmoor::yaml {
namespace {

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// sign? (digits ("." digits*)? | "." digits) (("e" | "E") sign? digits)?
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass but "." does not.
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over, as in "1.5px" or "1.2.3", makes the text no number.
    return i == text.size();
}

}  // namespace

Node Node::plain(std::string text) {
    Node node;
    node.text_ = std::move(text);
    return node;
}

Node Node::text(std::string text) {
    Node node;
    node.style_ = Style::text;
    node.text_ = std::move(text);
    return node;
}

Node Node::sequence() {
    Node node;
    node.kind_ = Kind::sequence;
    return node;
}

Node Node::mapping() {
    Node node;
    node.kind_ = Kind::mapping;
    return node;
}

void Node::append(Node item) {
    items_.push_back(std::move(item));
}

void Node::append(Node key, Node value) {
    entries_.push_back(Entry{std::move(key), std::move(value)});
}

void Node::append(std::string key, Node value) {
    append(Node::text(std::move(key)), std::move(value));
}

const Node* Node::get(std::string_view key) const {
    // Searching from the back lets the last duplicate win: with a: 1 and then a: 2, the result is
    // 2, though both entries stay stored. The pointer refers into this node, so appending entries
    // may invalidate it.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->key.kind_ == Kind::scalar && it->key.text_ == key)
            return &it->value;
    }
    return nullptr;
}

std::size_t Node::count() const {
    // Counts the node itself, its descendants and mapping keys: {a: [1, 2]} gives 5, from the
    // mapping, the key, the sequence and two items. The parser charges copies against its node
    // budget with this.
    std::size_t total = 1;
    for (const auto& item : items_)
        total += item.count();
    for (const auto& entry : entries_)
        total += entry.key.count() + entry.value.count();
    return total;
}

bool Node::isNull() const {
    return kind_ == Kind::scalar && style_ == Style::plain &&
           isOneOf(text_, {"", "~", "null", "Null", "NULL"});
}

std::optional<bool> Node::boolValue() const {
    if (kind_ != Kind::scalar || style_ != Style::plain)
        return std::nullopt;
    // Single letters such as "y" are not taken as booleans here, even though the emitter quotes
    // them.
    if (isOneOf(text_, {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"}))
        return true;
    if (isOneOf(text_, {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"}))
        return false;
    return std::nullopt;
}

std::optional<std::int64_t> Node::intValue() const {
    if (kind_ != Kind::scalar || style_ != Style::plain || text_.empty())
        return std::nullopt;
    std::string_view text = text_;
    // from_chars does not accept the "0x" prefix, so it is skipped: "0x1F" gives 31. Reading into
    // an unsigned value first lets anything above INT64_MAX be refused before the cast.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (error != std::errc() || end != text.data() + text.size() ||
            value > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (text[0] == '+')
        text.remove_prefix(1);
    std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
    // A leading zero means octal in YAML 1.1; such numbers are not read rather than misread.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit) ||
        (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow ends here too: 9223372036854775808 is no integer, but numberValue() can still read
    // it as a double.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> Node::numberValue() const {
    // Integers are tried first, which is also how hexadecimal text gets a numeric value, since
    // isDecimalNumber() rejects it.
    if (auto integer = intValue())
        return static_cast<double>(*integer);
    if (kind_ != Kind::scalar || style_ != Style::plain || !isDecimalNumber(text_))
        return std::nullopt;
    std::string_view text = text_;
    if (text[0] == '+')
        text.remove_prefix(1);
    std::string buffer(text);
    // from_chars wants a digit before the point.
    if (buffer[0] == '.')
        buffer.insert(0, "0");
    if (buffer.size() > 1 && buffer[0] == '-' && buffer[1] == '.')
        buffer.insert(1, "0");
    double value = 0;
    auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // A number too large for a double, such as 1e999, is refused and does not become infinity.
    if (error != std::errc() || end != buffer.data() + buffer.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string numberText(double value) {
    std::array<char, 64> buffer{};
    std::to_chars_result result{};
    // Below 2^53 a double holds whole numbers exactly, so 3.0 can be written as "3" through the
    // integer path.
    if (std::fabs(value) < 9007199254740992.0 && value == std::round(value)) {
        result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<std::int64_t>(value));
    } else {
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double.
        result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    }
    std::string text(buffer.data(), result.ptr);
    // YAML 1.1 floats need a point, so "1e+22" becomes "1.0e+22".
    auto exponent = text.find('e');
    if (exponent != std::string::npos && text.find('.') == std::string::npos)
        text.insert(exponent, ".0");
    return text;
}

}  // namespace clipmoor::yaml
