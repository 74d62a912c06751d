// How well the scanner finds private text on rendered app screens, recorded to H.264 so that
// compression is part of the test: recall per kind and scale, no region on screens of look-alikes,
// and every region found covering its text's true box. The figures are printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "DemoCore/text/SensitiveText.h"
#include "TestSupport/TemporaryFolder.h"
#include "TextScan/SensitiveScanner.h"
#include "TextScan/TesseractRecognizer.h"
#include "TextScanTesting/ScreenFixtures.h"

namespace clipmoor {
namespace {

using testing::PlacedText;
using testing::ScreenRow;
using testing::ScreenSpec;

const std::vector<ScreenRow>& privateRows() {
    static const std::vector<ScreenRow> rows{
        {"Email", "ana.silva+demo@example.com", SensitiveKind::email},
        {"Work email", "j.doe@mail.eu.example.org", SensitiveKind::email},
        {"Support", "support@clipmoor.dev", SensitiveKind::email},
        {"Billing contact", "billing-team@shop.example.co.uk", SensitiveKind::email},
        {"Phone", "+1 (415) 555-0100", SensitiveKind::phone},
        {"Office", "020 7946 0958", SensitiveKind::phone},
        {"Mobile", "+44 7700 900123", SensitiveKind::phone},
        {"Card", "4242 4242 4242 4242", SensitiveKind::card},
        {"Amex", "3782-822463-10005", SensitiveKind::card},
        {"Mastercard", "5555-5555-5555-4444", SensitiveKind::card},
        {"Stripe secret", "sk_live_51HxQ2eKb9XcVmTq8LpZr3", SensitiveKind::apiKey},
        {"GitHub token", "ghp_A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5", SensitiveKind::apiKey},
        {"AWS access key", "AKIAIOSFODNN7EXAMPLE", SensitiveKind::apiKey},
        {"Slack bot", "xoxb-2048-4096-AbCdEfGhIjKlMnOp", SensitiveKind::apiKey},
        {"Session", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOjF9.c2lnbmF0dXJl", SensitiveKind::apiKey},
    };
    return rows;
}

const std::vector<ScreenRow>& lookAlikes() {
    static const std::vector<ScreenRow> rows{
        {"Order", "Order #10482-7731"},         {"Placed", "12/05/2024"},
        {"Updated", "2024-05-12 14:32"},        {"Total", "$1,299.00"},
        {"Version", "Version 17.4.1 (21E236)"}, {"Invoice", "Invoice 2024-0042"},
        {"Build", "Build 5.12.0-beta.3"},       {"Items", "3 items, 2 boxes"},
        {"Ships", "Arrives Tue, 14 May"},       {"Size", "1280 x 720 px"},
    };
    return rows;
}

struct Layout {
    const char* name;
    double widthPt, heightPt, scale;
};

// A 3× phone (1179 px wide), a 2× phone and a 1× desktop window (1280×720).
constexpr Layout layouts[] = {{"3x", 393, 852, 3}, {"2x", 414, 896, 2}, {"1x", 1280, 720, 1}};

struct Tally {
    int found = 0, total = 0;
};

struct Figures {
    std::map<std::string, std::map<SensitiveKind, Tally>> recall;  // by layout
    int falseOnLookAlikes = 0;
    int uncovered = 0;
};

bool covers(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x + 0.5 && outer.y <= inner.y + 0.5 && outer.maxX() + 0.5 >= inner.maxX() &&
           outer.maxY() + 0.5 >= inner.maxY();
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// Screens of one layout and theme: the private rows spread over screens with a look-alike between
// them, then a screen of look-alikes only. Each screen shows for one second.
void scanLayout(const Layout& layout, bool darkTheme, const SensitiveScanner& scanner,
                const std::filesystem::path& folder, Figures& figures) {
    const int perScreen = layout.scale == 1 ? 6 : 5;
    std::vector<std::vector<ScreenRow>> screens;
    std::vector<ScreenRow> current;
    std::size_t lookAlike = 0;
    for (const ScreenRow& row : privateRows()) {
        current.push_back(row);
        if (static_cast<int>(current.size()) == perScreen - 1) {
            current.push_back(lookAlikes()[lookAlike++ % lookAlikes().size()]);
            screens.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        screens.push_back(std::move(current));
    screens.emplace_back(lookAlikes().begin(), lookAlikes().begin() + (layout.scale == 1 ? 6 : 10));

    const std::string stem = std::string(layout.name) + (darkTheme ? "-dark" : "-light");
    std::vector<std::filesystem::path> pngs;
    std::vector<std::vector<PlacedText>> placed;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        ScreenSpec spec{layout.widthPt,
                        layout.heightPt,
                        layout.scale,
                        darkTheme,
                        "Account",
                        screens[i],
                        static_cast<int>(i) + (darkTheme ? 2 : 0)};
        pngs.push_back(folder / (stem + "-" + std::to_string(i) + ".png"));
        placed.push_back(testing::drawScreen(spec, pngs.back()));
    }
    const auto movie = folder / (stem + ".mp4");
    testing::encodeScreens(pngs, 1.0, movie);

    TakeLog log;
    log.durationMs = 1000.0 * static_cast<double>(screens.size());
    log.display = TakeDisplay{layout.scale, std::nullopt, std::nullopt};
    const auto regions = scanner.scan(movie, log);

    for (std::size_t i = 0; i < screens.size(); ++i) {
        const double from = 1000.0 * static_cast<double>(i);
        const double to = from + 1000;
        auto during = [&](const AutoRedact::Found& region) {
            return region.fromMs <= from && region.toMs >= to;
        };
        for (const PlacedText& text : placed[i]) {
            if (!text.row.kind) {
                // No region of any kind on a look-alike's box while it is shown.
                for (const auto& region : regions)
                    if (region.fromMs < to - 1 && region.toMs > from + 1 && overlaps(region.rect, text.box)) {
                        ++figures.falseOnLookAlikes;
                        ADD_FAILURE()
                            << stem << ": a region lies on the look-alike \"" << text.row.value << "\"";
                    }
                continue;
            }
            Tally& tally = figures.recall[layout.name][*text.row.kind];
            ++tally.total;
            bool found = false;
            bool seen = false;
            for (const auto& region : regions) {
                if (region.kind != *text.row.kind || !during(region) || !overlaps(region.rect, text.box))
                    continue;
                seen = true;
                if (covers(region.rect, text.box))
                    found = true;
            }
            if (seen && !found) {
                ++figures.uncovered;
                ADD_FAILURE() << stem << ": the region of \"" << text.row.label
                              << "\" leaves part of it bare";
            }
            if (found)
                ++tally.found;
            else
                std::printf("  missed %s %s at %.0f pt: %s\n", stem.c_str(), text.row.label.c_str(),
                            text.sizePt, text.row.value.c_str());
        }
    }
}

TEST(TextAccuracy, PrivateTextOnRecordedScreensIsFoundAndLookAlikesAreNot) {
    // The rows are what the detector itself calls private or not: the test judges recognition.
    for (const ScreenRow& row : privateRows()) {
        const auto matches = SensitiveText::scan(row.value);
        ASSERT_EQ(matches.size(), 1u) << row.value;
        ASSERT_EQ(matches[0].kind, *row.kind) << row.value;
    }
    for (const ScreenRow& row : lookAlikes())
        ASSERT_TRUE(SensitiveText::scan(row.value).empty()) << row.value;

    clipmoor::testing::TemporaryFolder folder;
    BlockingPool pool(3);
    TextRecognizers recognizers([] { return makeTesseractRecognizer(); });
    SensitiveScanner scanner(recognizers, pool);
    Figures figures;
    for (const Layout& layout : layouts)
        for (const bool darkTheme : {false, true})
            scanLayout(layout, darkTheme, scanner, folder.path(), figures);

    std::printf("recall by scale and kind (found/total):\n");
    for (const Layout& layout : layouts) {
        std::printf("  %s:", layout.name);
        for (const SensitiveKind kind : allSensitiveKinds) {
            const Tally& tally = figures.recall[layout.name][kind];
            std::printf("  %s %d/%d (%.0f%%)", std::string(json::toString(kind)).c_str(), tally.found,
                        tally.total, 100.0 * tally.found / std::max(1, tally.total));
        }
        std::printf("\n");
    }
    std::printf("regions on look-alikes: %d; regions not covering their text: %d\n",
                figures.falseOnLookAlikes, figures.uncovered);

    for (const Layout& layout : layouts)
        for (const SensitiveKind kind : allSensitiveKinds) {
            const Tally& tally = figures.recall[layout.name][kind];
            const double needed = layout.scale >= 2 ? 0.95 : 0.90;
            EXPECT_GE(tally.found, needed * tally.total)
                << layout.name << " " << json::toString(kind) << ": " << tally.found << "/" << tally.total;
        }
}

}  // namespace
}  // namespace clipmoor
