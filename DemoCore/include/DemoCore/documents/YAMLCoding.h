/*
 * Converts typed values to YAML nodes and back by choosing a Coder specialisation at compile time.
 * The free encode and decode functions at the end are the entry points; records walk their field
 * table, and containers call the Coder of their element type, down to the scalars. Decoding
 * carries a path that grows with each key or index, so an error can name the place. The first
 * fault throws, so a caller never gets a half-filled value.
 */
#pragma once
// Typed records to and from the YAML node tree. Records reuse the field table they declare for JSON
// (jsonFields()), so keys, optional fields and defaults are declared once; mappings are written in
// the order of that table. Reading follows the JSON rules: a missing optional key or a null gives an
// absent field, a missing required key or a value of the wrong type fails with yaml::DecodingError.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DemoCore/documents/YAML.h"
#include "DemoCore/json/JSONCoding.h"

namespace clipmoor::yaml {

using json::CodingPath;

// Not derived from YAMLError: code that catches only YAMLError handles bad syntax but lets a
// wrongly typed field through.
class DecodingError : public std::runtime_error {
  public:
    DecodingError(const CodingPath& path, const std::string& problem);
};

// Being [[noreturn]] lets the scalar decoders below end with this call instead of a return.
[[noreturn]] void throwMismatch(const CodingPath& path, std::string_view expected, const Node& found);

// Left undefined, so a type without a specialisation fails to compile. A hand-written json::Coder
// is not used here; such a type needs its own yaml::Coder.
template <class T, class Enable = void>
struct Coder;  // static Node encode(const T&); static T decode(const Node&, const CodingPath&)

template <>
struct Coder<std::string> {
    // A text node, not a plain one, so that the string "no" or "12" does not come back as a
    // boolean or a number.
    static Node encode(const std::string& value) { return Node::text(value); }
    // Any scalar but null reads as text, as typed decoding of YAML does.
    static std::string decode(const Node& node, const CodingPath& path) {
        // A plain 12 passes and gives "12"; a plain ~ is null and fails, though a quoted "~" is
        // text.
        if (node.kind() != Node::Kind::scalar || node.isNull())
            throwMismatch(path, "text", node);
        return node.scalarText();
    }
};

template <>
struct Coder<bool> {
    static Node encode(bool value) { return Node::plain(value ? "true" : "false"); }
    static bool decode(const Node& node, const CodingPath& path) {
        // Tests whether a value was found, not the value itself, so a decoded false is still
        // returned.
        if (auto value = node.boolValue())
            return *value;
        throwMismatch(path, "boolean", node);
    }
};

template <>
struct Coder<std::int64_t> {
    static Node encode(std::int64_t value) { return Node::plain(std::to_string(value)); }
    static std::int64_t decode(const Node& node, const CodingPath& path) {
        if (auto value = node.intValue())
            return *value;
        throwMismatch(path, "integer", node);
    }
};

template <>
struct Coder<double> {
    static Node encode(double value) {
        // Checked before formatting, as numberText describes forms for finite numbers only. A
        // value of 3.0 is then written as 3.
        json::requireFinite(value);
        return Node::plain(numberText(value));
    }
    static double decode(const Node& node, const CodingPath& path) {
        if (auto value = node.numberValue())
            return *value;
        throwMismatch(path, "number", node);
    }
};

template <json::StringEnum E>
struct Coder<E> {
    // Written as text so that an enum value spelled "off" is not read back as a boolean.
    static Node encode(const E& value) { return Node::text(std::string(json::toString(value))); }
    static E decode(const Node& node, const CodingPath& path) {
        std::string text = Coder<std::string>::decode(node, path);
        if (auto value = json::enumFromString<E>(text))
            return *value;
        throw DecodingError(path, "cannot be \"" + text + "\"");
    }
};

template <class T>
struct Coder<std::vector<T>> {
    static Node encode(const std::vector<T>& values) {
        Node node = Node::sequence();
        for (const auto& value : values)
            node.append(Coder<T>::encode(value));
        return node;
    }
    static std::vector<T> decode(const Node& node, const CodingPath& path) {
        // A lone scalar is not taken as a list of one.
        if (node.kind() != Node::Kind::sequence)
            throwMismatch(path, "sequence", node);
        std::vector<T> out;
        out.reserve(node.items().size());
        for (std::size_t i = 0; i < node.items().size(); ++i) {
            out.push_back(Coder<T>::decode(node.items()[i], path.element(i)));
        }
        return out;
    }
};

template <class T>
struct Coder<std::map<std::string, T>> {
    static Node encode(const std::map<std::string, T>& values) {
        Node node = Node::mapping();
        // std::map iterates in sorted key order, so keys read as b, a are written as a, b.
        for (const auto& [key, value] : values)
            node.append(key, Coder<T>::encode(value));
        return node;
    }
    // A repeated key keeps its last value, as YAML readers do.
    static std::map<std::string, T> decode(const Node& node, const CodingPath& path) {
        if (node.kind() != Node::Kind::mapping)
            throwMismatch(path, "mapping", node);
        std::map<std::string, T> out;
        for (const auto& entry : node.entries()) {
            // Uses the mapping's own path, since there is no child path until the key is known. A
            // null key fails here.
            std::string key = Coder<std::string>::decode(entry.key, path);
            // Earlier duplicates are decoded before they are replaced, so {a: 1, a: 2} gives 2,
            // but a badly typed first value still fails.
            out.insert_or_assign(key, Coder<T>::decode(entry.value, path.child(key)));
        }
        return out;
    }
};

template <class Record, class Member>
void encodeField(Node& mapping, const Record& record, const json::Field<Record, Member>& field) {
    const Member& value = record.*(field.member);
    if constexpr (json::IsOptional<Member>::value) {
        // An absent field writes no key at all, not a null. Fallbacks play no part in writing, so
        // values equal to their default are written too.
        if (value)
            mapping.append(std::string(field.key), Coder<typename Member::value_type>::encode(*value));
    } else {
        mapping.append(std::string(field.key), Coder<Member>::encode(value));
    }
}

template <class Record, class Member>
void decodeField(const Node& mapping, Record& record, const json::Field<Record, Member>& field,
                 const CodingPath& path) {
    // Looks up only the keys of the table, so unknown keys in the mapping are ignored without an
    // error.
    const Node* found = mapping.get(field.key);
    bool missing = !found || found->isNull();
    if constexpr (json::IsOptional<Member>::value) {
        if (missing) {
            record.*(field.member) = field.fallback ? *field.fallback : Member{};
        } else {
            record.*(field.member) =
                Coder<typename Member::value_type>::decode(*found, path.child(field.key));
        }
    } else {
        // With a fallback of true, both a missing key and an explicit null give true.
        if (missing && field.fallback) {
            record.*(field.member) = *field.fallback;
        } else if (!found) {
            // Reports the record's path, because the missing key has no node of its own.
            throw DecodingError(path, "missing key \"" + std::string(field.key) + "\"");
        } else {
            // A null without a fallback also arrives here and is left to the member's Coder; for a
            // string that is a mismatch.
            record.*(field.member) = Coder<Member>::decode(*found, path.child(field.key));
        }
    }
}

template <json::Record T>
struct Coder<T> {
    static Node encode(const T& record) {
        Node node = Node::mapping();
        // The comma fold runs left to right, which keeps the keys in table order.
        std::apply([&](const auto&... fields) { (encodeField(node, record, fields), ...); }, T::jsonFields());
        return node;
    }
    static T decode(const Node& node, const CodingPath& path) {
        if (node.kind() != Node::Kind::mapping)
            throwMismatch(path, "mapping", node);
        // Needs a default constructor. Each field of the table is then assigned or throws; members
        // without a row keep their initialisers.
        T record{};
        std::apply([&](const auto&... fields) { (decodeField(node, record, fields, path), ...); },
                   T::jsonFields());
        return record;
    }
};

template <class T>
Node encode(const T& value) {
    return Coder<T>::encode(value);
}

// T cannot be deduced from the node, so callers name it, as in decode<T>(node). Paths in errors
// start at this node, even if it is part of a larger tree.
template <class T>
T decode(const Node& node) {
    CodingPath root;
    return Coder<T>::decode(node, root);
}

}  // namespace clipmoor::yaml
