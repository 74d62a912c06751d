/*
 * Builds the error reports for decoding JSON and checks numbers against their limits. A CodingPath
 * is a chain linked from the innermost step to the root, which text() turns into a form like
 * items[2].name. The DecodingError constructors put that in front of the problem and can add an
 * excerpt of the offending value.
 */
#include "DemoCore/json/JSONCoding.h"

#include <cmath>
#include <vector>

#include "DemoCore/text/Excerpt.h"

namespace clipmoor::json {

std::string CodingPath::text() const {
    std::vector<const CodingPath*> chain;
    // The root is the node with no parent, no index and an empty key, and it is left out of the
    // text. An empty key further down still counts, because its node has a parent.
    for (const CodingPath* node = this; node && (node->parent || node->isIndex || !node->key.empty());
         node = node->parent) {
        chain.push_back(node);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isIndex) {
            out += "[" + std::to_string((*it)->index) + "]";
        } else {
            if (!out.empty())
                out += ".";
            out += (*it)->key;
        }
    }
    return out;
}

DecodingError::DecodingError(const CodingPath& path, const std::string& problem)
    : JSONDecodingError(path.text().empty() ? problem : path.text() + ": " + problem),
      path_(path.text()),
      problem_(problem) {}

DecodingError::DecodingError(const CodingPath& path, const std::string& problem, const JSONValue& value)
    : DecodingError(path, problem) {
    // jsonString() gives "null" for a value that cannot be encoded, so an encoding error does not
    // replace the decoding error being built.
    valueExcerpt_ = excerpt(value.jsonString());
}

std::string_view kindName(JSONValue::Kind kind) {
    switch (kind) {
        case JSONValue::Kind::null:
            return "null";
        case JSONValue::Kind::boolean:
            return "bool";
        case JSONValue::Kind::number:
            return "number";
        case JSONValue::Kind::string:
            return "string";
        case JSONValue::Kind::array:
            return "array";
        case JSONValue::Kind::object:
            return "object";
    }
    return "value";
}

void throwTypeMismatch(const CodingPath& path, std::string_view expected, const JSONValue& found) {
    throw DecodingError(
        path, "expected " + std::string(expected) + ", found " + std::string(kindName(found.kind())), found);
}

double numberInRange(double number, const JSONValue& value, const CodingPath& path) {
    // The negated comparison also refuses NaN, which number > largestNumber would let through.
    if (!(std::fabs(number) <= largestNumber))
        throw DecodingError(path, "the number is out of range (at most 9007199254740992 either way)", value);
    return number;
}

void requireFinite(double value) {
    if (!std::isfinite(value)) {
        throw JSONEncodingError("Unable to encode the number " + std::to_string(value) +
                                " as JSON: it is not finite");
    }
}

}  // namespace clipmoor::json
