/*
 * Offers the fixed set of backgrounds and turns ids given by a user into a Background or a
 * FrameStyle. Unknown ids raise a bad-request ToolError that lists the accepted ones. The kind of
 * a background is a variant, and both the light test and the JSON form branch on it with
 * std::visit.
 */
#include "RenderCore/Background.h"

#include <string>

#include "DemoCore/errors/ToolError.h"

namespace clipmoor {

const std::vector<Background>& Background::all() {
    // Built once, on first use, and kept for the life of the program, so the returned reference
    // stays valid. The order here is also the order of the ids in the error message.
    static const std::vector<Background> table{
        {"aurora", "Aurora", Linear{{0.36, 0.25, 0.85, 1}, {0.11, 0.55, 0.93, 1}}},
        {"sunset", "Sunset", Linear{{0.98, 0.55, 0.33, 1}, {0.86, 0.22, 0.47, 1}}},
        {"ocean", "Ocean", Linear{{0.05, 0.62, 0.66, 1}, {0.04, 0.16, 0.36, 1}}},
        {"mint", "Mint", Linear{{0.8, 0.96, 0.89, 1}, {0.72, 0.85, 0.98, 1}}},
        {"midnight", "Midnight", Radial{{0.16, 0.19, 0.35, 1}, {0.03, 0.04, 0.09, 1}}},
        {"graphite", "Graphite", Solid{{0.11, 0.11, 0.12, 1}}},
        {"paper", "Paper", Solid{{0.95, 0.95, 0.97, 1}}},
        {"blur", "Blurred take", Blurred{}},
    };
    return table;
}

Background Background::withId(std::string_view id) {
    std::string ids;
    for (const auto& background : all()) {
        if (background.id == id)
            return background;
        // Collected while searching, so the list is complete only when no id matched, which is the
        // only case that uses it. The comparison is exact, including case.
        ids += (ids.empty() ? "" : ", ") + background.id;
    }
    throw ToolError(std::string(codes::badRequest),
                    "Unknown background \"" + std::string(id) + "\"; use one of " + ids + ".");
}

bool Background::isLight() const {
    // A kind added to the variant without an overload here fails to compile.
    struct Luma {
        double operator()(const Linear& k) const { return (k.top.luma() + k.bottom.luma()) / 2; }
        double operator()(const Radial& k) const { return (k.inner.luma() + k.outer.luma()) / 2; }
        double operator()(const Solid& k) const { return k.color.luma(); }
        // The picture behind a blur is not known here, so it counts as dark.
        double operator()(const Blurred&) const { return 0; }
    };
    // Gradients are judged by the mean of their two colours, so one light end is not enough by
    // itself; exactly 0.6 is still not light.
    return std::visit(Luma{}, kind) > 0.6;
}

JSONValue toJSON(const Background& background) {
    JSONValue::Object object{{"id", background.id}, {"name", background.name}};
    std::visit(
        [&object](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Background::Linear>) {
                object.emplace("kind", "linear");
                object.emplace("top", json::encode(k.top));
                object.emplace("bottom", json::encode(k.bottom));
            } else if constexpr (std::is_same_v<K, Background::Radial>) {
                object.emplace("kind", "radial");
                object.emplace("inner", json::encode(k.inner));
                object.emplace("outer", json::encode(k.outer));
            } else if constexpr (std::is_same_v<K, Background::Solid>) {
                object.emplace("kind", "solid");
                object.emplace("color", json::encode(k.color));
            } else {
                // This branch takes whatever is not named above, so a new kind would be written as
                // blurred without a compile error until it gets its own branch.
                object.emplace("kind", "blurred");
            }
        },
        background.kind);
    return JSONValue(std::move(object));
}

FrameStyle frameStyle(std::string_view id, TargetKind kind) {
    // Not a FrameStyle itself: it is settled here from the target, and it has to be added by hand
    // to the list in the error message.
    if (id == "auto")
        return kind == TargetKind::macos ? FrameStyle::window : FrameStyle::device;
    if (auto style = json::enumFromString<FrameStyle>(id))
        return *style;
    std::string ids = "auto";
    for (auto style : allFrameStyles)
        ids += ", " + std::string(json::toString(style));
    throw ToolError(std::string(codes::badRequest),
                    "Unknown frame \"" + std::string(id) + "\"; use " + ids + ".");
}

bool isDeviceFrame(FrameStyle style) {
    return style == FrameStyle::device || style == FrameStyle::deviceLight;
}

}  // namespace clipmoor
