#pragma once
// Flows as YAML: keys in the order the records declare them, "version" first and each step's
// "action" first and "caption" last; geometry as sequences ([x, y], [w, h], [x, y, w, h]).

#include "DemoCore/documents/Flow.h"
#include "DemoCore/documents/YAMLCoding.h"

namespace clipmoor::yaml {

template <>
struct Coder<Point> {
    static Node encode(const Point& point);
    static Point decode(const Node& node, const CodingPath& path);
};

template <>
struct Coder<Size> {
    static Node encode(const Size& size);
    static Size decode(const Node& node, const CodingPath& path);
};

template <>
struct Coder<Rect> {
    static Node encode(const Rect& rect);
    static Rect decode(const Node& node, const CodingPath& path);
};

template <>
struct Coder<LocalizedCaption> {
    static Node encode(const LocalizedCaption& caption);
    // Text, or a mapping: "default" gives the text, else "en", else the smallest key.
    static LocalizedCaption decode(const Node& node, const CodingPath& path);
};

}  // namespace clipmoor::yaml
