#pragma once
// Geometry in points. Documents hold it as JSON arrays ([x, y], [width, height], [x, y, width,
// height]); points and rectangles are written rounded to one decimal, sizes as held.

#include <cstddef>
#include <vector>

#include "DemoCore/json/JSONCoding.h"

namespace clipmoor {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    Rect() = default;
    Rect(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}
    explicit Rect(Size size) : width(size.width), height(size.height) {}

    Point center() const { return Point{x + width * 0.5, y + height * 0.5}; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // All four edges belong to the rectangle.
    bool contains(Point p) const { return x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height; }
    // Touching edges do not count; only the receiver's own extent is tested for emptiness.
    bool intersects(const Rect& o) const;
    double distance(const Rect& o) const;

    bool operator==(const Rect&) const = default;
};

// v rounded to `decimals` places, halves away from zero (1.25 -> 1.3 for one place).
double roundedToPlaces(double value, int decimals);

}  // namespace clipmoor

namespace clipmoor::json {

template <>
struct Coder<Point> {
    static JSONValue encode(const Point& point);
    static Point decode(const JSONValue& value, const CodingPath& path);
};

template <>
struct Coder<Size> {
    static JSONValue encode(const Size& size);
    static Size decode(const JSONValue& value, const CodingPath& path);
};

template <>
struct Coder<Rect> {
    static JSONValue encode(const Rect& rect);
    static Rect decode(const JSONValue& value, const CodingPath& path);
};

// The first `count` elements of a JSON array as numbers; further elements are ignored.
std::vector<double> leadingNumbers(const JSONValue& value, std::size_t count, const CodingPath& path);

}  // namespace clipmoor::json

template <>
struct std::hash<clipmoor::Point> {
    std::size_t operator()(const clipmoor::Point& p) const noexcept;
};
template <>
struct std::hash<clipmoor::Size> {
    std::size_t operator()(const clipmoor::Size& s) const noexcept;
};
template <>
struct std::hash<clipmoor::Rect> {
    std::size_t operator()(const clipmoor::Rect& r) const noexcept;
};
