/*
 * Builds take logs and their events, works out the display a take was recorded on, and stores
 * pointer samples as compact JSON arrays. The inferred display feeds the pixel scale: a known
 * point width is preferred, and the fixed scale is the fallback.
 */
#include "DemoCore/documents/TakeLog.h"

#include "json/HashCombine.h"

namespace clipmoor {

// The clock is not a parameter: a log built this way is marked with newClock.
TakeLog::TakeLog(std::string takeId, std::string project, std::string title, std::string createdAt,
                 std::string video, std::uint64_t t0HostNs, FlowTarget target)
    : takeId(std::move(takeId)),
      project(std::move(project)),
      title(std::move(title)),
      createdAt(std::move(createdAt)),
      video(std::move(video)),
      clock(newClock),
      t0HostNs(t0HostNs),
      target(std::move(target)) {}

TakeEvent TakeEvent::make(double tMs, Kind kind, std::optional<Point> point, std::optional<Rect> rect,
                          std::optional<std::string> label, std::optional<std::string> id,
                          std::optional<std::string> text, std::optional<std::int64_t> step) {
    TakeEvent event;
    event.tMs = tMs;
    event.kind = kind;
    event.point = point;
    event.rect = rect;
    event.label = std::move(label);
    event.id = std::move(id);
    event.text = std::move(text);
    event.step = step;
    return event;
}

TakeDisplay TakeDisplay::inferredFrom(const FlowTarget& target) {
    // A macOS target keeps its window size, so the scale of 1 matters only when that size is
    // missing or has no positive width.
    if (target.kind == TargetKind::macos)
        return TakeDisplay{1, target.windowSize, true};
    // A target without a device name falls through to the scale of 3.
    bool iPad = target.device && target.device->find("iPad") != std::string::npos;
    return TakeDisplay{iPad ? 2.0 : 3.0, std::nullopt, true};
}

double TakeDisplay::pixelsPerPoint(double videoWidth) const {
    // A video 2880 pixels wide over 1440 points gives 2; the width test also prevents division by
    // zero.
    if (size && size->width > 0)
        return videoWidth / size->width;
    return scale;
}

}  // namespace clipmoor

namespace clipmoor::json {

JSONValue Coder<PointerSample>::encode(const PointerSample& sample) {
    // The position in the array carries the meaning: time, x, y. Decoding reads the same order,
    // and 12.34 is stored as 12.3.
    return JSONValue::array({Coder<double>::encode(roundedToPlaces(sample.tMs, 1)),
                             Coder<double>::encode(roundedToPlaces(sample.point.x, 1)),
                             Coder<double>::encode(roundedToPlaces(sample.point.y, 1))});
}

PointerSample Coder<PointerSample>::decode(const JSONValue& value, const CodingPath& path) {
    auto n = leadingNumbers(value, 3, path);
    return PointerSample{n[0], Point{n[1], n[2]}};
}

}  // namespace clipmoor::json

std::size_t std::hash<clipmoor::TakeIssue>::operator()(const clipmoor::TakeIssue& issue) const noexcept {
    using namespace clipmoor::detail;
    std::size_t seed = std::hash<std::string>{}(issue.code);
    hashCombine(seed, std::hash<std::string>{}(issue.message));
    hashCombine(seed, hashOptional(issue.step));
    return seed;
}
