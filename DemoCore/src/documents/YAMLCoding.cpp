#include "DemoCore/documents/YAMLCoding.h"

namespace clipmoor::yaml {

DecodingError::DecodingError(const CodingPath& path, const std::string& problem)
    : std::runtime_error(path.text().empty() ? problem : path.text() + ": " + problem) {}

void throwMismatch(const CodingPath& path, std::string_view expected, const Node& found) {
    // Quote at most the start of a scalar: flow files come from outside and may be large.
    constexpr std::size_t quoted = 40;
    std::string kind = found.kind() == Node::Kind::sequence  ? "sequence"
                       : found.kind() == Node::Kind::mapping ? "mapping"
                       : found.isNull()                      ? "null"
                                        : "\"" + found.scalarText().substr(0, quoted) + "\"";
    throw DecodingError(path, "expected " + std::string(expected) + ", found " + kind);
}

}  // namespace clipmoor::yaml
