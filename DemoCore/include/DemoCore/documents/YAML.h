#pragma once
// YAML 1.1 through libyaml's event parser and emitter, with our own node tree. Flow files come from
// outside, so reading caps the input size, the nesting depth and the nodes that aliases expand to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace clipmoor::yaml {

// Text that libyaml cannot parse or emit, or input beyond the caps.
class YAMLError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Limits {
    std::size_t maximumBytes = 4 * 1024 * 1024;
    std::size_t maximumDepth = 64;
    // Every node of the tree counts, copies made for aliases included (no "billion laughs").
    std::size_t maximumNodes = 200'000;
};

class Node {
  public:
    enum class Kind : std::uint8_t { scalar, sequence, mapping };
    // A plain untagged scalar is resolved by its text (null, boolean, number or text); a quoted or
    // !!str-tagged one is always text. On writing, text is quoted only when it would not read back
    // as text.
    enum class Style : std::uint8_t { plain, text };
    struct Entry;

    static Node plain(std::string text);
    static Node text(std::string text);
    static Node sequence();
    static Node mapping();

    Kind kind() const { return kind_; }
    Style style() const { return style_; }
    const std::string& scalarText() const { return text_; }
    const std::vector<Node>& items() const { return items_; }
    const std::vector<Entry>& entries() const { return entries_; }

    void append(Node item);
    void append(Node key, Node value);
    void append(std::string key, Node value);

    // The value of the last entry whose key is a scalar with this text.
    const Node* get(std::string_view key) const;
    // Nodes in this tree, this one included.
    std::size_t count() const;

    // Resolution of plain scalars (YAML 1.1 forms: ~, null, yes/no, on/off, 0x1F, 1.5e+3, ...).
    bool isNull() const;
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> intValue() const;
    std::optional<double> numberValue() const;

  private:
    Kind kind_ = Kind::scalar;
    Style style_ = Style::plain;
    std::string text_;
    std::vector<Node> items_;
    std::vector<Entry> entries_;
};

struct Node::Entry {
    Node key;
    Node value;
};

// The one document of the text, or nothing for a stream without a document. Throws YAMLError,
// also for a second document.
std::optional<Node> parse(std::string_view text, const Limits& limits = {});

// Block-style YAML of the tree, UTF-8, keys in their order. Throws YAMLError.
std::string emit(const Node& root);

// The plain form of a number: integers below 2^53 without a fraction, others in the shortest form
// that reads back exactly, always with a "." before an exponent (YAML 1.1 needs it).
std::string numberText(double value);

}  // namespace clipmoor::yaml
