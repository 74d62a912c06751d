/*
 * Converts points, sizes, rectangles and captions to and from YAML nodes. Geometry becomes a
 * sequence of numbers whose order is the only thing that tells the fields apart, so each encode
 * and decode pair must keep the same order. A caption is a scalar when it has no translations and
 * a map otherwise.
 */
#include "DemoCore/documents/FlowYAML.h"

namespace clipmoor::yaml {
namespace {

std::vector<double> leadingNumbers(const Node& node, std::size_t count, const CodingPath& path) {
    if (node.kind() != Node::Kind::sequence)
        throwMismatch(path, "sequence", node);
    // Only a shorter sequence is refused; further items are ignored, so [1, 2, 3] reads as the
    // point 1, 2.
    if (node.items().size() < count) {
        throw DecodingError(path, "expected a sequence of at least " + std::to_string(count) + " numbers");
    }
    std::vector<double> numbers;
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(Coder<double>::decode(node.items()[i], path.element(i)));
    return numbers;
}

Node numbers(std::initializer_list<double> values) {
    Node node = Node::sequence();
    for (double value : values)
        node.append(Coder<double>::encode(value));
    return node;
}

}  // namespace

Node Coder<Point>::encode(const Point& point) {
    // Coordinates go through roundedToPlaces, so decoding may not give back the exact value that
    // was encoded. Sizes are written as they are.
    return numbers({roundedToPlaces(point.x, 1), roundedToPlaces(point.y, 1)});
}

Point Coder<Point>::decode(const Node& node, const CodingPath& path) {
    auto n = leadingNumbers(node, 2, path);
    return Point{n[0], n[1]};
}

Node Coder<Size>::encode(const Size& size) {
    return numbers({size.width, size.height});
}

Size Coder<Size>::decode(const Node& node, const CodingPath& path) {
    auto n = leadingNumbers(node, 2, path);
    return Size{n[0], n[1]};
}

Node Coder<Rect>::encode(const Rect& rect) {
    return numbers({roundedToPlaces(rect.x, 1), roundedToPlaces(rect.y, 1), roundedToPlaces(rect.width, 1),
                    roundedToPlaces(rect.height, 1)});
}

Rect Coder<Rect>::decode(const Node& node, const CodingPath& path) {
    auto n = leadingNumbers(node, 4, path);
    return Rect{n[0], n[1], n[2], n[3]};
}

Node Coder<LocalizedCaption>::encode(const LocalizedCaption& caption) {
    if (caption.translations.empty())
        return Node::text(caption.text);
    auto all = caption.translations;
    // fromMap takes "default" out again on decoding, so the base text does not come back as a
    // translation.
    all.insert_or_assign("default", caption.text);
    return Coder<std::map<std::string, std::string>>::encode(all);
}

LocalizedCaption Coder<LocalizedCaption>::decode(const Node& node, const CodingPath& path) {
    // Any other kind of node goes to the map decoder.
    if (node.kind() == Node::Kind::scalar)
        return LocalizedCaption{Coder<std::string>::decode(node, path), {}};
    return LocalizedCaption::fromMap(Coder<std::map<std::string, std::string>>::decode(node, path),
                                     [&] { throw DecodingError(path, "caption map is empty"); });
}

}  // namespace clipmoor::yaml
