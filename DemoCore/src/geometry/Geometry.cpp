/*
 * Compares rectangles, and converts points, sizes and rectangles to and from JSON arrays of
 * numbers and into hash values. Decoding goes through leadingNumbers, which checks the array's
 * length before the decoders index into the result. Points and rectangles are rounded to one
 * decimal when encoded, while sizes are written as they are. Hashing uses the unrounded members,
 * so a point that has been through JSON may hash differently from its source.
 */
#include "DemoCore/geometry/Geometry.h"

#include <cmath>

#include "json/HashCombine.h"

namespace clipmoor {

// The comparisons are strict, so rectangles that merely share an edge do not intersect: one
// spanning 0 to 10 does not meet one that starts at 10. A receiver without positive width and
// height intersects nothing.
bool Rect::intersects(const Rect& o) const {
    return width > 0 && height > 0 && o.x + o.width > x && o.y + o.height > y && x + width > o.x &&
           y + height > o.y;
}

// Adds up the absolute differences of the four members, so position and size weigh the same: (0,
// 0, 10, 10) against (3, 0, 10, 8) gives 5.
double Rect::distance(const Rect& o) const {
    return std::fabs(x - o.x) + std::fabs(y - o.y) + std::fabs(width - o.width) +
           std::fabs(height - o.height);
}

// Halves go away from zero: 2.25 at one place is scaled to 22.5, rounded to 23 and returned as
// 2.3.
double roundedToPlaces(double value, int decimals) {
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

}  // namespace clipmoor

namespace clipmoor::json {

std::vector<double> leadingNumbers(const JSONValue& value, std::size_t count, const CodingPath& path) {
    const JSONValue::Array* array = value.asArray();
    if (!array)
        throwTypeMismatch(path, "array", value);
    // Longer arrays are accepted and their extra elements ignored.
    if (array->size() < count) {
        throw DecodingError(path, "expected an array of at least " + std::to_string(count) + " numbers");
    }
    std::vector<double> numbers;
    numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers.push_back(Coder<double>::decode((*array)[i], path.element(i)));
    return numbers;
}

JSONValue Coder<Point>::encode(const Point& point) {
    return JSONValue::array({Coder<double>::encode(roundedToPlaces(point.x, 1)),
                             Coder<double>::encode(roundedToPlaces(point.y, 1))});
}

Point Coder<Point>::decode(const JSONValue& value, const CodingPath& path) {
    auto n = leadingNumbers(value, 2, path);
    return Point{n[0], n[1]};
}

JSONValue Coder<Size>::encode(const Size& size) {
    return JSONValue::array({Coder<double>::encode(size.width), Coder<double>::encode(size.height)});
}

Size Coder<Size>::decode(const JSONValue& value, const CodingPath& path) {
    auto n = leadingNumbers(value, 2, path);
    return Size{n[0], n[1]};
}

JSONValue Coder<Rect>::encode(const Rect& rect) {
    return JSONValue::array({Coder<double>::encode(roundedToPlaces(rect.x, 1)),
                             Coder<double>::encode(roundedToPlaces(rect.y, 1)),
                             Coder<double>::encode(roundedToPlaces(rect.width, 1)),
                             Coder<double>::encode(roundedToPlaces(rect.height, 1))});
}

Rect Coder<Rect>::decode(const JSONValue& value, const CodingPath& path) {
    auto n = leadingNumbers(value, 4, path);
    return Rect{n[0], n[1], n[2], n[3]};
}

}  // namespace clipmoor::json

// The order of mixing matters, so swapping x and y generally gives another hash.
std::size_t std::hash<clipmoor::Point>::operator()(const clipmoor::Point& p) const noexcept {
    std::size_t seed = clipmoor::detail::hashDouble(p.x);
    clipmoor::detail::hashCombine(seed, clipmoor::detail::hashDouble(p.y));
    return seed;
}

std::size_t std::hash<clipmoor::Size>::operator()(const clipmoor::Size& s) const noexcept {
    std::size_t seed = clipmoor::detail::hashDouble(s.width);
    clipmoor::detail::hashCombine(seed, clipmoor::detail::hashDouble(s.height));
    return seed;
}

std::size_t std::hash<clipmoor::Rect>::operator()(const clipmoor::Rect& r) const noexcept {
    std::size_t seed = clipmoor::detail::hashDouble(r.x);
    clipmoor::detail::hashCombine(seed, clipmoor::detail::hashDouble(r.y));
    clipmoor::detail::hashCombine(seed, clipmoor::detail::hashDouble(r.width));
    clipmoor::detail::hashCombine(seed, clipmoor::detail::hashDouble(r.height));
    return seed;
}
