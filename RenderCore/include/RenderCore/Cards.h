#pragma once
// When the title and end cards show on the output timeline and how opaque they are. The title card is
// there from the first frame and fades out; the end card fades in and stays to the end.

#include <cstddef>
#include <optional>
#include <tuple>
#include <vector>

#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "RenderCore/EditTimeline.h"

namespace clipmoor {

struct CardShow {
    static constexpr double fadeMs = 350;

    TextCard card;
    // Output times: appears at startMs, gone at endMs.
    double startMs = 0;
    double endMs = 0;
    bool isTitle = false;

    // 0 outside [startMs, endMs).
    double opacity(double outMs) const;

    bool operator==(const CardShow&) const = default;

    static auto jsonFields() {
        return std::tuple{json::field("card", &CardShow::card), json::field("start_ms", &CardShow::startMs),
                          json::field("end_ms", &CardShow::endMs),
                          json::field("is_title", &CardShow::isTitle)};
    }
};

struct CardAt {
    std::size_t index = 0;
    double opacity = 0;

    bool operator==(const CardAt&) const = default;
};

// At most two, the title card first; a card whose title is blank is left out. Never fails.
std::vector<CardShow> planCards(const RenderDocument& document, const TakeLog& log,
                                const EditTimeline& timeline);
// The first card whose opacity at the time is above 0.
std::optional<CardAt> cardAt(const std::vector<CardShow>& cards, double outMs);

}  // namespace clipmoor
