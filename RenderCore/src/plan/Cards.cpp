/*
 * Decides when the title and end cards show and how opaque they are at a given output time.
 * planCards builds the spans from the document, the steps and the edited length; cardAt then asks
 * each span for its opacity.
 */
#include "RenderCore/Cards.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace clipmoor {

namespace {

constexpr double titleGapMs = 400;
constexpr double shortestTitleMs = 800;

// Spaces and tabs only: a title of line breaks still counts.
bool hasTitle(const TextCard& card) {
    return card.title.find_first_not_of(" \t") != std::string::npos;
}

double cardLength(const TextCard& card, double fallback) {
    return std::clamp(card.durationMs.value_or(fallback), TextCard::minimumDurationMs,
                      TextCard::maximumDurationMs);
}

}  // namespace

double CardShow::opacity(double outMs) const {
    // The end is exclusive, so a title is gone at endMs and an end card is gone once the video
    // ends. A title starts opaque and fades out; an end card fades in and stays.
    if (!(outMs >= startMs && outMs < endMs))
        return 0;
    return isTitle ? std::min(1.0, (endMs - outMs) / fadeMs) : std::min(1.0, (outMs - startMs) / fadeMs);
}

std::vector<CardShow> planCards(const RenderDocument& document, const TakeLog& log,
                                const EditTimeline& timeline) {
    const double D = timeline.durationMs();
    std::vector<CardShow> cards;
    if (document.titleCard && hasTitle(*document.titleCard)) {
        const double length = cardLength(*document.titleCard, TextCard::defaultTitleDurationMs);
        double first = std::numeric_limits<double>::infinity();
        for (const TakeStep& step : log.steps)
            if (const auto out = timeline.keptOutMs(step.tMs))
                first = std::min(first, *out);
        if (first == std::numeric_limits<double>::infinity())
            first = D;
        const double a = first - titleGapMs;
        // The title leaves 400 ms before the first kept step: a step at 3000 ends it by 2600. A
        // step at 1000 would leave 600, so the title gets 800 and runs into that gap.
        const double end = a > shortestTitleMs ? std::min({D, a, length}) : std::min(D, shortestTitleMs);
        cards.push_back({*document.titleCard, 0, end, true});
    }
    if (document.endCard && hasTitle(*document.endCard)) {
        const double length = cardLength(*document.endCard, TextCard::defaultEndDurationMs);
        // Takes at most the second half: with 4000 ms of video, a length of 3000 starts at 2000.
        cards.push_back({*document.endCard, D - std::min(D / 2, length), D, false});
    }
    return cards;
}

std::optional<CardAt> cardAt(const std::vector<CardShow>& cards, double outMs) {
    // The first visible card wins, so the title goes before the end card.
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (const double o = cards[i].opacity(outMs); o > 0)
            return CardAt{i, o};
    return std::nullopt;
}

}  // namespace clipmoor
